// One connection this copy's server accepted (the link's own, for connection.cpp and
// resume.cpp).
#pragma once

#include "connection.h"
#include "protocol/message.h"

#include <QTcpSocket>
#include <QTimer>

namespace tabla {

struct Connection::Incoming : QObject
{
    explicit Incoming(QTcpSocket *s, QObject *parent)
        : QObject(parent)
        , socket(s)
    {
        socket->setParent(this);
    }
    QTcpSocket *socket;
    RecordReader reader;
    // Runs from the accept until the session starts (see onHandshakeTimeout).
    QTimer handshakeTimer;
    // An extra connection: counted out of incomingCount, never read, closed on the next tick.
    bool extra = false;
    // Read while a dropped session is held: its first record says whether it is the partner
    // coming back (resume.cpp); not counted, never connected back until then.
    bool comer = false;
    // The rest of a read waits for a later turn of the event loop (onClientReadyRead).
    bool readScheduled = false;
};

} // namespace tabla
