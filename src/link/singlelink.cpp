// One connection for both directions: the partner's fall-back on the initiator's connection
// when its connection back cannot be made, and the initiator's reading of its own outgoing
// connection after the partner's switch "u" (see connection.h and protocol/extension.h).
#include "address.h"
#include "connectioninternal.h"
#include "protocol/extension.h"
#include "protocol/resume.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace tabla {

using namespace linkbounds;

void Connection::setUpOneConnection()
{
    connect(&m_session, &LinkSession::connectBackTimedOut, this, &Connection::onConnectBackTimeout);
    connect(&m_session, &LinkSession::announcementWaitOver, this, [this] { decideFallBack(true); });
    // The initiator after the switch: like an accepted connection, the one connection must
    // bring a session within the handshake timeout.
    connect(&m_session, &LinkSession::twoWayHandshakeTimedOut, this, [this] {
        if (twoWay() && !m_game.sessionRunning())
            closeGameSocket();
    });
}

void Connection::resetOneConnection()
{
    m_outgoing.resetInput();
    m_session.resetFallBack();
}

void Connection::setReachNote(ReachNote note)
{
    m_view.reachNote = note;
    m_view.serverPort = m_serverPort;
}

QTcpSocket *Connection::writeSocket() const
{
    if (gameSocketOpen() && m_outgoing.socket()->state() == QAbstractSocket::ConnectedState)
        return m_outgoing.socket();
    if (m_sharedIncoming)
        return m_sharedIncoming->socket();
    return nullptr;
}

// The partner's side --------------------------------------------------------------------------

PeerConnection *Connection::initiatorConnection() const
{
    if (m_heldFrom && m_heldFrom->isPartner())
        return m_heldFrom;
    return partnerIncoming();
}

bool Connection::takeConnectBackFailure()
{
    if (m_game.isInitiator() || !m_game.offersOneConnection() || !initiatorConnection())
        return false;
    stopConnecting();
    m_session.stopConnectBack();
    if (partnerOffersOneConnection()) {
        fallBackToOneConnection();
        return true;
    }
    // A refused connection back is known at once, often before the initiator's records have
    // been read; its announcement comes right after its handshake.
    m_session.awaitAnnouncement();
    return true;
}

void Connection::decideFallBack(bool waitOver)
{
    if (!m_session.awaitingAnnouncement())
        return;
    if (partnerOffersOneConnection() && initiatorConnection()) {
        fallBackToOneConnection();
        return;
    }
    if (!waitOver)
        return;
    // No announcement of the feature: the connection back failed, as it always did.
    m_session.giveUpOneConnection();
    connectFailed();
}

void Connection::onConnectBackTimeout()
{
    if (!connecting() || gameSocketOpen() || m_game.isInitiator() || holding())
        return;
    // Without the feature on both sides the connect goes on as it always did.
    if (!m_game.offersOneConnection() || !partnerOffersOneConnection() || !initiatorConnection())
        return;
    fallBackToOneConnection();
}

void Connection::fallBackToOneConnection()
{
    PeerConnection *const client = initiatorConnection();
    std::vector<Record> held;
    held.swap(m_held);
    m_heldFrom = nullptr;
    stopConnecting();
    m_session.resetFallBack();
    // The connection back is given up; its socket reports nothing any more that counts.
    if (m_outgoing.socketBusy())
        m_outgoing.socket()->abort();
    if (!client) {
        connectFailed();
        return;
    }
    // The switch goes first, so the initiator knows that what follows are this copy's records.
    writeOnIncoming(client);
    m_session.answerOnInitiatorConnection(client->socket()->peerAddress());
    m_ui->focusAutoAttach();
    m_game.showLinkOpen(true);
    m_view.button = LinkView::Button::Disconnect;
    m_view.connectEnabled = true;
    m_view.myIp = addressText(client->socket()->localAddress());
    setReachNote(ReachNote::CalledFallback);
    changed();
    m_ui->hideControlWindow();
    // The initiator's handshake and announcement, answered on its own connection.
    for (const Record &record : held) {
        if (m_sharedIncoming != client)
            break;
        dispatch(client, record);
    }
}

void Connection::writeOnIncoming(PeerConnection *client)
{
    client->write(protocol::oneConnectionRecord());
    m_sharedIncoming = client;
}

void Connection::closeSharedIncoming()
{
    PeerConnection *const client = m_sharedIncoming;
    if (!client)
        return;
    m_sharedIncoming = nullptr;
    // Whatever was written still leaves, as on the outgoing connection.
    client->flushAndAbort();
    onClientDisconnected(client);
}

// The initiator's side ------------------------------------------------------------------------

bool Connection::mayTakeSwitch() const
{
    // Only the initiator that offered the feature, only on an open outgoing connection, and
    // only before a session and a connection back exist, or when the held session ran over
    // one connection and its partner comes back the same way.
    if (!m_game.isInitiator() || !m_game.offersOneConnection() || !gameSocketOpen())
        return false;
    if (holding())
        return m_session.overOneConnection();
    if (m_game.sessionRunning())
        return false;
    // The connection back is the one from the computer this copy called, whether or not it
    // has said anything yet; a silent connection from elsewhere does not count.
    const QHostAddress called = m_outgoing.socket()->peerAddress();
    return std::none_of(m_incoming.begin(), m_incoming.end(), [&called](const PeerConnection *c) {
        return c->isPartner() || (c->isUnidentified() && c->comesFrom(called));
    });
}

void Connection::onGameSocketReadyRead()
{
    if (twoWay()) {
        if (!m_outgoing.readScheduled())
            readTwoWayGameSocket();
        return;
    }
    if (!m_outgoing.inputRefused() && !mayTakeSwitch())
        m_outgoing.refuseInput();
    if (!m_outgoing.inputRefused()) {
        // The first record on the connection must be the switch, within a few bytes.
        std::vector<Record> after;
        m_outgoing.readSwitch(after);
        if (twoWay()) {
            m_session.useOneConnection();
            m_session.startTwoWayHandshake(m_handshakeTimeoutMs);
            setReachNote(ReachNote::CallerUnreachable);
            changed();
            for (const Record &record : after) {
                if (!twoWay())
                    return;
                dispatch(nullptr, record);
            }
            if (twoWay())
                readTwoWayGameSocket();
            return;
        }
        if (!m_outgoing.inputRefused())
            return;
    }
    // One chunk a notification: a flood cannot hold up the event loop, and the socket layer
    // reads on as soon as the buffer has room again.
    const QByteArray dropped = m_outgoing.socket()->read(ReadChunk);
    Q_UNUSED(dropped);
}

void Connection::readTwoWayGameSocket()
{
    // As an accepted connection is read (onClientReadyRead): a few records at a time, and
    // a later turn of the event loop goes on once this one has spent its budget. What comes
    // here is the partner's, so the pulse hears it.
    if (m_outgoing.socket()->bytesAvailable() > 0)
        m_session.heartbeat().noteReceived();
    QElapsedTimer spent;
    spent.start();
    qint64 taken = 0;
    while (twoWay() && taken < ReadChunk && m_outgoing.socket()->bytesAvailable() > 0) {
        const QByteArray bytes = m_outgoing.socket()->read(ReadSlice);
        taken += bytes.size();
        m_outgoing.feed(bytes, [this](const Record &record) { dispatch(nullptr, record); });
        if (spent.elapsed() >= DispatchBudgetMs)
            break;
    }
    if (twoWay() && m_outgoing.socket()->bytesAvailable() > 0 && !m_outgoing.readScheduled()) {
        m_outgoing.setReadScheduled(true);
        QTimer::singleShot(0, this, [this] {
            m_outgoing.setReadScheduled(false);
            if (twoWay())
                readTwoWayGameSocket();
        });
    }
}

} // namespace tabla
