// The connections others open to this copy's listener: accepted, read within the link's
// bounds, identified by their first record (the partner's, or extra), and closed again: by
// their own handshake timer, on the tick when extra, or with the session.
#include "address.h"
#include "connectioninternal.h"
#include "socketoptions.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace tabla {

using namespace linkbounds;

void Connection::onClientConnected()
{
    while (QTcpSocket *socket = m_listener.takeAccepted()) {
        if (isOwnOutgoing(socket)) {
            socket->abort();
            socket->deleteLater();
            refuseSelfConnection(nullptr);
            continue;
        }
        auto *client = new PeerConnection(socket, this);
        linksockets::setKeepAlive(socket, m_deadLinkMs);
        connect(socket, &QTcpSocket::readyRead, client, [this, client] {
            // A later turn already goes on with what is buffered.
            if (!client->readScheduled)
                onClientReadyRead(client);
        });
        connect(socket, &QTcpSocket::disconnected, client,
            [this, client] { onClientDisconnected(client); });
        connect(socket, &QTcpSocket::errorOccurred, client,
            [this, client](QAbstractSocket::SocketError e) { onClientError(client, e); });
        // While a session runs without a connection, every incoming one is extra.
        if (localSession()) {
            client->setState(PeerConnection::State::Extra);
            m_incoming.push_back(client);
            m_game.requestCloseExtraIncoming();
            continue;
        }
        // Nothing is decided until the connection's first record: a connection that sends
        // nothing waits under its own timer, and only so many wait at once.
        dropOldestUnidentified();
        m_incoming.push_back(client);
        connect(client, &PeerConnection::handshakeTimedOut, this,
            [this, client] { onHandshakeTimeout(client); });
        client->startHandshakeTimer(m_handshakeTimeoutMs);
    }
}

void Connection::dropOldestUnidentified()
{
    const auto waiting = std::count_if(m_incoming.begin(), m_incoming.end(),
        [](const PeerConnection *c) { return c->isUnidentified(); });
    if (waiting < MaxUnidentified)
        return;
    const auto oldest = std::find_if(m_incoming.begin(), m_incoming.end(),
        [](const PeerConnection *c) { return c->isUnidentified(); });
    dropIncoming(*oldest);
}

void Connection::dropIncoming(PeerConnection *client)
{
    // It was never anyone's, or not the session's: its close means nothing to the session.
    client->abort();
    remove(client);
    changed();
}

void Connection::refuseUnidentified()
{
    const std::vector<PeerConnection *> open = m_incoming;
    for (PeerConnection *other : open) {
        if (other->isUnidentified())
            dropIncoming(other);
    }
}

void Connection::takeAsPartner(PeerConnection *client)
{
    client->setState(PeerConnection::State::Partner);
    m_incomingCount = 1;
}

void Connection::connectBackTo(const PeerConnection *client)
{
    const QHostAddress address = client->connectBackAddress();
    if (!address.isNull())
        connectTo(address);
}

void Connection::identify(PeerConnection *client, const Record &first)
{
    // While a session is held, the first record says whether the partner came back.
    if (holding()) {
        takeComer(client, first);
        return;
    }
    // Both old connections of a session are closed but its end has not run on the tick
    // yet: it is settled now, so that a partner who comes straight back is taken as a new
    // partner and not as an extra connection.
    if (!partnerConnectionOpen()) {
        if (m_game.sessionRunning())
            endSession();
        m_incomingCount = 0;
    }
    if (std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    // While one connection carries the session, every other one is extra.
    if (m_incomingCount >= 1 || oneConnection()) {
        client->setState(PeerConnection::State::Extra);
        client->keepEarly(first);
        m_game.requestCloseExtraIncoming();
        return;
    }
    takeAsPartner(client);
    m_session.heartbeat().noteReceived();
    // Back to where the initiator's connection came from.
    if (!gameSocketActive() && !m_game.isInitiator())
        connectBackTo(client);
    dispatch(client, first);
}

PeerConnection *Connection::partnerIncoming() const
{
    const auto it = std::find_if(m_incoming.begin(), m_incoming.end(),
        [](const PeerConnection *c) { return c->isPartner(); });
    return it == m_incoming.end() ? nullptr : *it;
}

bool Connection::partnerConnectionOpen() const
{
    return gameSocketActive() || partnerIncomingOpen();
}

void Connection::onHandshakeTimeout(PeerConnection *client)
{
    if (std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    // A connection that never said anything goes, whatever else runs.
    if (client->isUnidentified()) {
        dropIncoming(client);
        return;
    }
    // The partner of a running session stays; an extra connection goes on the tick anyway.
    if (client->isExtra() || m_game.sessionRunning())
        return;
    // A connection that never completed a handshake: closed like one that ended, so the next
    // initiator is taken as the partner. The connection back to it goes as well, unless this
    // copy's player is the one who connected.
    client->abort();
    onClientDisconnected(client);
    if (!m_game.isInitiator() && gameSocketActive())
        closeGameSocket();
}

void Connection::onClientReadyRead(PeerConnection *client)
{
    if (std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    // An extra connection is not read. It is closed on the next tick, unless the partner's
    // connections close first and it is taken as the new partner's (adoptWaitingInitiator);
    // what it sent meanwhile waits in its socket, bounded by the read buffer.
    if (client->isExtra())
        return;
    // Only what the partner sends is heard by the pulse; an unidentified connection's first
    // record counts once it has made it the partner's (identify).
    if (client->isPartner())
        m_session.heartbeat().noteReceived();
    const auto listed = [this, client] {
        return std::find(m_incoming.begin(), m_incoming.end(), client) != m_incoming.end();
    };
    const bool more
        = client->readSome([this, client](const Record &record) { dispatch(client, record); },
            [&listed, client] { return listed() && !client->isExtra(); });
    // The rest is read on a later turn of the event loop.
    if (more && listed()) {
        client->readScheduled = true;
        QTimer::singleShot(0, client, [this, client] {
            client->readScheduled = false;
            onClientReadyRead(client);
        });
    }
}

void Connection::dispatch(PeerConnection *client, const Record &record)
{
    // The first record of an incoming connection decides what it is.
    if (client && client->isUnidentified()) {
        identify(client, record);
        return;
    }
    // A connection found extra is not read on; what was decoded with its first record is kept
    // in case it is taken as the next partner's.
    if (client && client->isExtra()) {
        client->keepEarly(record);
        return;
    }
    // The first record of the initiator's own outgoing connection after the partner's switch,
    // when it may bring back the partner of a held session.
    if (!client && holding() && twoWay()) {
        takeComer(client, record);
        return;
    }
    // While a lost link waits for the choice to hold the session, what the partner sent
    // before it left (a farewell) still goes to the game.
    if (gameSocketOpen() || m_sharedIncoming || m_session.hold().deciding()) {
        PeerConnection *const outer = m_dispatching;
        m_dispatching = client;
        emit recordReceived(record);
        m_game.receiveRecord(record);
        m_dispatching = outer;
    } else if (m_outgoing.socketBusy() || m_session.awaitingAnnouncement()) {
        // The initiator's handshake can come before this copy's own connection back has
        // opened; it is handled once it has, so the answer reaches the initiator and the
        // address book gets the address of that connection. A connection back that failed
        // waits here for the initiator's announcement.
        if (m_held.size() < MaxHeld) {
            m_held.push_back(record);
            m_heldFrom = client;
        }
        decideFallBack(false);
    }
    // With no outgoing connection there is nobody to answer: the record is dropped.
}

void Connection::releaseHeld()
{
    std::vector<Record> held;
    held.swap(m_held);
    PeerConnection *const from = m_heldFrom;
    m_heldFrom = nullptr;
    for (const Record &record : held) {
        if (!gameSocketOpen())
            break;
        dispatch(from, record);
    }
}

void Connection::onClientDisconnected(PeerConnection *client)
{
    const auto listed = [this, client] {
        return std::find(m_incoming.begin(), m_incoming.end(), client) != m_incoming.end();
    };
    if (!listed())
        return;
    // What the partner wrote before it closed is read to the end before the close counts: its
    // farewell or its last digest may still wait in the buffer, left there by the read budget.
    // The buffer is bounded, so this is bounded too.
    client->readRest([this, client](const Record &record) { dispatch(client, record); },
        [&listed, client] { return listed() && !client->isExtra(); });
    if (!listed())
        return;
    remove(client);
    // The close of an extra connection is absorbed: it was never the partner's; nor was a
    // connection that had not shown itself the partner's.
    if (!client->isPartner()) {
        changed();
        return;
    }
    // Outside a session the closed connection no longer counts, so a failed attempt does
    // not make the next real partner look like an extra connection.
    if (!m_game.sessionRunning() && m_incomingCount > 0)
        --m_incomingCount;
    linkLost();
    adoptWaitingInitiator();
    changed();
}

void Connection::adoptWaitingInitiator()
{
    // A partner's connection closed while a newer connection waits to be closed as an extra
    // one: that one was accepted before this close was read, so it is a new initiator, not a
    // third program. The old session's end is settled now, before the tick, and the waiting
    // connection becomes the partner's.
    if (m_ownClose != OwnClose::None || localSession() || holding())
        return;
    const auto waiting = std::find_if(
        m_incoming.begin(), m_incoming.end(), [](const PeerConnection *c) { return c->isExtra(); });
    if (waiting == m_incoming.end())
        return;
    PeerConnection *const client = *waiting;
    if (m_game.sessionRunning())
        endSession(); // closes the old partner's connections
    if (partnerConnectionOpen()
        || std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    takeAsPartner(client);
    if (!m_game.isInitiator())
        connectBackTo(client);
    // Its handshake was read when it was found extra; what followed may be waiting unread.
    const QPointer<PeerConnection> alive(client);
    for (const Record &record : client->takeEarly()) {
        if (!alive || !client->isPartner())
            return;
        dispatch(client, record);
    }
    if (alive && client->socket()->bytesAvailable() > 0)
        QTimer::singleShot(0, client, [this, client] { onClientReadyRead(client); });
}

void Connection::onClientError(PeerConnection *client, QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError || client->isExtra())
        return;
    if (std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    // A connection that never identified itself was nobody's: it just goes.
    if (client->isUnidentified()) {
        dropIncoming(client);
        return;
    }
    // A broken partner connection ends the session like a close.
    linkLost();
    client->abort();
    onClientDisconnected(client);
}

void Connection::remove(PeerConnection *client)
{
    m_incoming.erase(std::remove(m_incoming.begin(), m_incoming.end(), client), m_incoming.end());
    if (m_heldFrom == client)
        m_heldFrom = nullptr;
    if (m_sharedIncoming == client)
        m_sharedIncoming = nullptr;
    if (m_dispatching == client)
        m_dispatching = nullptr;
    // Handlers of this connection may still be on the stack; it goes once they have returned.
    client->socket()->disconnect();
    client->deleteLater();
}

void Connection::closeNewestIncoming()
{
    // Every connection that was counted as extra, newest first. One that already closed by
    // itself is no longer listed, so the partner's connection is never taken for it.
    std::vector<PeerConnection *> extras;
    for (auto it = m_incoming.rbegin(); it != m_incoming.rend(); ++it) {
        if ((*it)->isExtra())
            extras.push_back(*it);
    }
    for (PeerConnection *client : extras) {
        client->abort();
        onClientDisconnected(client); // absorbed: it was extra
    }
}

void Connection::closeSessionConnections(bool includingExtra)
{
    // The partner's incoming connection would otherwise stay open after a session that this
    // copy ended (a hang-up, the write bound, a failed or silent link) until the partner
    // closed it, and whatever it sent later would be read into the next session.
    // A connection waiting as extra is a new initiator's (adoptWaitingInitiator) or is
    // closed on the next tick, and one that has said nothing yet may be the next partner's;
    // they stay unless asked for.
    const std::vector<PeerConnection *> open = m_incoming;
    for (PeerConnection *client : open) {
        if (!client->isPartner() && !includingExtra)
            continue;
        // Closed as part of this end: its own close notification would end the session again.
        client->socket()->disconnect();
        client->abort();
        remove(client);
    }
}

} // namespace tabla
