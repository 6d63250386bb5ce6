// The way from one copy's game to its partner, whatever carries it: the network link
// (link/connection.h) or the in-memory link to the computer's copy (bot/locallink.h). The
// game's host hands it what the engine asks of its link; the other direction, from the link
// to the game, is LinkPort.
#pragma once

#include "protocol/record.h"

#include <QString>

namespace tabla {

class PartnerLink
{
public:
    virtual ~PartnerLink() = default;

    // This copy's record, encoded and written in one piece; lost when no partner is there to
    // take it, as on a connection that is not open.
    virtual void sendRecord(const Record &record) = 0;
    // The tick's work: close the extra incoming connections the link has refused. A link
    // that never accepts any has nothing to do.
    virtual void closeNewestIncoming() { }
    // The tick tears the session down (EndSession): the link ends its side of it.
    virtual void endSession() = 0;
    // A session started: an earlier hang-up and tear-down are forgotten.
    virtual void sessionStarted() { }
    // The partner's name from its handshake, for the address book under the partner's address;
    // a partner without an address is not remembered.
    virtual void rememberPartner(const QString & /*name*/) { }
};

} // namespace tabla
