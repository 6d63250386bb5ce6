// One connection that someone opened to this copy's listener: its socket, the reader of its
// records, its handshake timer and what it is to the session. The Connection decides what
// becomes of it; this object only holds it and reads it within the link's bounds.
#pragma once

#include "protocol/record.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

class QTcpSocket;

namespace tabla {

class PeerConnection : public QObject
{
    Q_OBJECT
public:
    // Every connection starts unidentified: it is read, but counts for nothing, gets no
    // connection back and is closed by its own handshake timer unless its first record
    // arrives first. That record decides: the partner's (counted, connected back, its records
    // go to the game; while a session is held, only the partner coming back) or an extra
    // connection (counted out, not read further, closed on the next tick). So a connection
    // that says nothing never costs a real partner its session.
    enum class State : quint8 { Unidentified, Partner, Extra };

    // Takes the socket over (it becomes this object's child).
    explicit PeerConnection(QTcpSocket *socket, QObject *parent = nullptr);

    QTcpSocket *socket() const { return m_socket; }
    State state() const { return m_state; }
    void setState(State state) { m_state = state; }
    bool isPartner() const { return m_state == State::Partner; }
    bool isExtra() const { return m_state == State::Extra; }
    bool isUnidentified() const { return m_state == State::Unidentified; }

    // The handshake timer: from the accept until the session starts (or, for one that stays
    // unidentified, until it is dropped). Times out once, by handshakeTimedOut.
    void startHandshakeTimer(int ms);

    // Where it came from ----------------------------------------------------------------
    // The connection came from host (an IPv4 host seen through the dual-stack server as
    // ::ffff:a.b.c.d counts as that host).
    bool comesFrom(const QHostAddress &host) const;
    // Where a connection back to it goes: the address it came from, IPv4 or IPv6; an IPv4
    // partner seen through the dual-stack server is reached over IPv4. Null when there is
    // none to reach.
    QHostAddress connectBackAddress() const;

    // Writing and closing ------------------------------------------------------------------
    // One record written whole, for the one connection that carries this copy's records too.
    void write(const Record &record);
    // Closed at once, nothing more read or written.
    void abort();
    // Closed after what was written has gone to the system.
    void flushAndAbort();

    // Reads what has arrived in slices of a few records, each complete record to take, until
    // ReadChunk bytes were read, DispatchBudgetMs were spent or goOn() turns false (checked
    // after each slice). True when bytes are left for a later turn of the event loop.
    bool readSome(
        const std::function<void(const Record &)> &take, const std::function<bool()> &goOn);
    // Reads everything left, without the time budget (the socket's buffer bounds it), while
    // goOn() holds: a partner that closed may have left its last records there.
    void readRest(
        const std::function<void(const Record &)> &take, const std::function<bool()> &goOn);

    // A later read of what is left is already scheduled (see Connection::onClientReadyRead).
    bool readScheduled = false;

    // The records an extra connection had sent when it was found extra; they are the first of
    // its session if it is taken as a new initiator's after all.
    void keepEarly(const Record &record);
    std::vector<Record> takeEarly();

Q_SIGNALS:
    void handshakeTimedOut();

private:
    QTcpSocket *m_socket;
    RecordReader m_reader;
    QTimer m_handshakeTimer;
    State m_state = State::Unidentified;
    std::vector<Record> m_early;
};

} // namespace tabla
