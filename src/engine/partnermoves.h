// Checks on the partner's moves, shared by the turn flow and the resignation path.
#pragma once

namespace tabla {

class Engine;

// Whether a partner move, already mapped into the local view, can be applied to the board
// as it stands. The partner's copy has checked the move under the rules; this refuses what
// would take the local board apart or break its invariants: a source row without a partner
// checker on top, a destination that is neither a point nor the partner's tray, a full
// destination, or a landing the rules never allow (on two or more local checkers, on a lone
// one in Gulbara).
bool PartnerMoveFits(const Engine &e, int from, int to);

} // namespace tabla
