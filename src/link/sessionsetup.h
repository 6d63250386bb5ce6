// What every copy that plays over the network sets up for its sessions, the program with
// windows and the computer partner without them (`tabla --bot`) alike, so that a partner finds
// the same copy either way: the extensions it offers (resume, the pulse, one connection, fair
// dice) and the link's times.
#pragma once

namespace tabla {

class Connection;
class Engine;

// The engine offers every extension (unless extensions is false: a copy that speaks only the
// original protocol, for tests). TABLA_RESUME_HOLD_MS in the environment, a test's setting,
// shortens (or lengthens) how long a dropped session waits for its partner.
void setUpNetworkSession(Engine &engine, Connection &link, bool extensions = true);

} // namespace tabla
