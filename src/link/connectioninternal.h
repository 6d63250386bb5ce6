// What the link's own source files share and nothing outside the link sees: the bounds on
// reading a partner's connection and the record of one accepted connection.
#pragma once

#include "connection.h"

#include <QTcpSocket>
#include <QTimer>

namespace tabla::linkbounds {

// The socket layer keeps at most this much unread text per connection from a partner, and
// one read notification decodes at most this much, so a peer that floods the connection cannot
// hold up the event loop or make the buffer grow: TCP flow control holds the rest back.
inline constexpr qint64 ReadChunk = 16 * 1024;

// Records from a partner are decoded a few at a time (ReadSlice bytes hold at most eight),
// and one turn of the event loop stops decoding once it has spent DispatchBudgetMs: some
// records cost the game real work (a handshake starts a new session over the running one),
// and a flood of them must not hold up the windows, the tick and the other sockets.
inline constexpr qint64 ReadSlice = 64;
inline constexpr qint64 DispatchBudgetMs = 5;

} // namespace tabla::linkbounds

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
