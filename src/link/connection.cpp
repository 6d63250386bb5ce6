#include "connection.h"

#include "address.h"
#include "connectioninternal.h"
#include "protocol/extension.h"
#include "socketoptions.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

namespace tabla {

using namespace linkbounds;

Connection::Connection(LinkPort &game, LinkUi *ui, QObject *parent)
    : QObject(parent)
    , m_game(game)
    , m_ui(ui ? ui : &m_defaultUi)
    , m_warnings([this](const LinkNotice &notice) { m_ui->warn(notice); })
{
    connect(&m_listener, &Listener::accepted, this, &Connection::onClientConnected);
    connect(m_outgoing.socket(), &QTcpSocket::connected, this, &Connection::onGameSocketConnected);
    connect(m_outgoing.socket(), &QTcpSocket::disconnected, this,
        &Connection::onGameSocketDisconnected);
    connect(m_outgoing.socket(), &QTcpSocket::errorOccurred, this, &Connection::onGameSocketError);
    // Read only when the partner switched to one connection (onGameSocketReadyRead).
    connect(m_outgoing.socket(), &QTcpSocket::readyRead, this, &Connection::onGameSocketReadyRead);
    setUpOneConnection();
    setUpHold();
    connect(&m_session.heartbeat(), &Heartbeat::beatDue, this, &Connection::sendBeat);
    connect(&m_session.heartbeat(), &Heartbeat::partnerSilent, this, &Connection::onPartnerSilent);
}

Connection::~Connection()
{
    // A partner that could resume is told that this copy is gone for good.
    sayFarewell();
    // Close everything without notifications: nothing of this copy may run any more.
    m_outgoing.socket()->disconnect(this);
    m_outgoing.socket()->abort();
    for (PeerConnection *client : m_incoming) {
        client->socket()->disconnect(this);
        client->socket()->abort();
    }
    m_listener.close();
}

void Connection::setUi(LinkUi *ui)
{
    m_ui = ui ? ui : &m_defaultUi;
}

// Start-up -------------------------------------------------------------------------------

int Connection::portFromArguments(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return DefaultPort;
    bool ok = false;
    int value = arguments.at(1).toInt(&ok);
    if (!ok)
        value = 0;
    return value >= LowestPort && value <= HighestPort ? value : DefaultPort;
}

void Connection::start(const QStringList &arguments)
{
    const bool second = takeInstanceLock();
    start(portFromArguments(arguments), second);
}

void Connection::start(int listenPort, bool secondInstance)
{
    m_listener.setInstance(secondInstance ? Listener::Instance::Second : Listener::Instance::First);
    m_game.setInitiator(false);
    m_listenPort = listenPort;
    m_serverPort = listenPort;
    m_clientPort = listenPort;
}

void Connection::startListening()
{
    if (!secondInstance())
        listenOn(m_serverPort);
    showPort();
}

void Connection::showPort()
{
    m_view.listeningPort = isListening() ? m_listener.port() : 0;
    changed();
}

void Connection::listenOn(int port)
{
    // What went wrong is the socket layer's own text, in the windows' language. The windows
    // read Qt's translation only when a text of Qt's is shown, so the last try is made once
    // more after it is read, and its text is the one shown.
    if (m_listener.listen(port, [this] { m_ui->useQtTexts(); }) == Listener::State::Failed)
        m_ui->warn({ LinkWarning::ListenFailed, m_listener.errorString(), port });
}

bool Connection::isListening() const
{
    return m_listener.isListening();
}

QTcpSocket *Connection::incomingSocket(int index) const
{
    return index >= 0 && index < int(m_incoming.size()) ? m_incoming[size_t(index)]->socket()
                                                        : nullptr;
}

bool Connection::gameSocketActive() const
{
    return gameSocketOpen() || m_sharedIncoming || m_outgoing.socketBusy();
}

// Control window ---------------------------------------------------------------------------

void Connection::toggleConnection()
{
    if (holding()) {
        hangUpHeld();
        return;
    }
    if (gameSocketActive()) {
        if (!m_ui->ask(LinkQuestion::HangUp))
            return;
        const bool wasOpen = gameSocketOpen() || m_sharedIncoming;
        sayFarewell();
        closeOwn(OwnClose::Ending,
            [this] { closeGameSocket(); }); // reports onGameSocketDisconnected before it returns
        if (wasOpen)
            m_session.hangUp();
        else // a connect given up before it opened: nothing to tear down
            m_game.setInitiator(false);
        m_view.button = LinkView::Button::Connect;
        m_view.connectEnabled = true;
        changed();
        return;
    }

    const QString address = typedAddress(m_ui->ipText());
    if (!isValidAddress(address)) {
        m_ui->warn({ LinkWarning::InvalidAddress, {} });
        return;
    }
    const QHostAddress target = parseAddress(address);
    if (m_listener.reachedBy(target, m_clientPort)) {
        m_ui->warn({ LinkWarning::SelfConnect, {} });
        return;
    }
    m_game.setInitiator(true);
    m_view.reachNote = ReachNote::None;
    m_view.button = LinkView::Button::Disconnect;
    m_view.connectEnabled = false;
    changed();
    connectTo(target);
}

// Connecting to this copy's own address and listening port would make it play against
// itself (every opening throw a tie, for ever). The plain cases are caught before any
// connect (Listener::reachedBy); any other way back to this copy is caught once both ends
// exist: an incoming connection whose far end is this copy's own outgoing connection: the same
// address and port.
bool Connection::isOwnOutgoing(const QTcpSocket *incoming) const
{
    if (!gameSocketActive())
        return false;
    QHostAddress address;
    quint16 port = 0;
    if (!linksockets::localEndpoint(m_outgoing.socket(), address, port))
        return false;
    return incoming->peerAddress().isEqual(address, QHostAddress::ConvertV4MappedToIPv4)
        && incoming->peerPort() == port;
}

// Both ends of a connection of this copy to itself go, before any record has been read from
// it; the player is told why.
void Connection::refuseSelfConnection(PeerConnection *client)
{
    if (client) {
        const bool counted = client->isPartner();
        client->abort();
        remove(client);
        if (counted && !m_game.sessionRunning() && m_incomingCount > 0)
            --m_incomingCount;
    }
    closeGameSocket();
    m_held.clear();
    m_heldFrom = nullptr;
    m_game.setInitiator(false);
    m_view.button = LinkView::Button::Connect;
    m_view.connectEnabled = false;
    changed();
    // Like a failed connect: the button is ready again once the player has read why.
    m_warnings.add({ LinkWarning::SelfConnect, {} }, [this] {
        m_view.connectEnabled = true;
        changed();
    });
}

bool Connection::twoOnCompEnabled() const
{
    return !gameSocketActive();
}

bool Connection::setTwoOnComp(bool down)
{
    // The ports of an open or opening connection cannot change.
    if (!twoOnCompEnabled())
        return false;
    const int port = m_listenPort;
    m_listener.close();
    if (!down) {
        m_clientPort = port;
        m_serverPort = port;
    } else if (secondInstance()) {
        m_clientPort = port - TwoOnCompShift;
        m_serverPort = port + TwoOnCompShift;
    } else {
        m_clientPort = port + TwoOnCompShift;
        m_serverPort = port - TwoOnCompShift;
    }
    listenOn(m_serverPort);
    showPort();
    return true;
}

// The outgoing connection -------------------------------------------------------------------

void Connection::connectTo(const QHostAddress &address)
{
    resetOneConnection();
    // A held session keeps the way its link ran; anything else starts anew.
    m_session.newConnect(holding());
    m_outgoing.connectTo(address, quint16(m_clientPort));
    // A connection back that gets no answer may give way to the initiator's connection (not an
    // attempt to take up a held session: that one just tries again).
    if (!m_game.isInitiator() && !holding())
        m_session.startConnectBack(m_connectBackTimeoutMs);
    changed();
}

void Connection::closeGameSocket()
{
    // The one connection that carries this copy's records is the initiator's.
    closeSharedIncoming();
    // Whatever was written still leaves: the records go to the system first, and a close
    // with nothing unread sends them before its FIN.
    if (gameSocketOpen())
        m_outgoing.socket()->flush();
    m_outgoing.abort();
    if (gameSocketOpen()) // the socket layer did not report the close itself
        onGameSocketDisconnected();
}

void Connection::onGameSocketConnected()
{
    for (PeerConnection *client : m_incoming) {
        if (!client->isExtra() && isOwnOutgoing(client->socket())) {
            refuseSelfConnection(client);
            return;
        }
    }
    stopConnecting();
    m_session.stopConnectBack();
    m_outgoing.opened();
    m_session.reopen();
    if (!m_game.isInitiator())
        m_view.reachNote = ReachNote::None; // both ways work
    m_ui->focusAutoAttach();
    m_game.showLinkOpen(true);
    m_view.button = LinkView::Button::Disconnect;
    m_view.connectEnabled = true;
    m_view.myIp = addressText(m_outgoing.socket()->localAddress());
    linksockets::setKeepAlive(m_outgoing.socket(), m_deadLinkMs);
    // Each record is small and written whole, and this connection carries nothing back to
    // acknowledge it at once: without this, a record written while the one before is not yet
    // acknowledged waits for that acknowledgement (Nagle), which the partner may delay.
    m_outgoing.socket()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_session.heartbeat().start();
    if (holding()) {
        // Connected again to the partner of a held session: no new handshake.
        m_game.resumeLinkOpened();
        finishHoldIfConnected();
        releaseHeld();
        changed();
        return;
    }
    // Where the partner listens: both copies can reach it again there if the link drops.
    m_session.setPartner(m_outgoing.socket()->peerAddress());
    changed();
    m_ui->hideControlWindow();
    if (m_game.isInitiator()) {
        m_awaitingConnectionBack.start();
        m_game.startHandshake(m_ui->gameName(), m_ui->myName());
    }
    releaseHeld();
}

bool Connection::noConnectionBack() const
{
    if (!m_awaitingConnectionBack.isValid() || m_awaitingConnectionBack.elapsed() < RefusalWithinMs)
        return false;
    if (!m_game.isInitiator() || m_game.sessionRunning() || holding() || twoWay()
        || m_ownClose != OwnClose::None)
        return false;
    return std::none_of(m_incoming.begin(), m_incoming.end(),
        [](const PeerConnection *c) { return c->isPartner(); });
}

void Connection::onGameSocketDisconnected()
{
    // The partner took the initiator's connection and its handshake but never connected
    // back, and now gives up: this player's port cannot be reached from the partner's side,
    // and the partner's program does not play over one connection.
    const bool noBack = noConnectionBack();
    m_awaitingConnectionBack.invalidate();
    // The initiator's connection that carried the partner's records as well: what is left in
    // it is read before the close counts, as on an accepted connection.
    while (twoWay() && m_outgoing.socket()->bytesAvailable() > 0) {
        const QByteArray bytes = m_outgoing.socket()->read(ReadSlice);
        m_outgoing.feed(bytes, [this](const Record &record) { dispatch(nullptr, record); });
    }
    m_outgoing.closed();
    m_session.heartbeat().stop();
    m_held.clear();
    m_heldFrom = nullptr;
    resetOneConnection();
    linkLost();
    adoptWaitingInitiator();
    changed();
    if (noBack)
        m_warnings.add({ LinkWarning::NoConnectionBack, {}, m_serverPort });
}

void Connection::onGameSocketError(QAbstractSocket::SocketError error)
{
    // The partner's close is reported as an error first; the disconnect notification that
    // follows it is what counts.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (gameSocketOpen()) {
        // A failure of the open connection ends the session like a lost link.
        linkLost();
        closeGameSocket();
        return;
    }
    // A late report about a connection that is already closed changes nothing.
    if (!connecting())
        return;
    // The connect failed (nobody listens, the host cannot be reached).
    if (holding()) {
        // One attempt to reach the partner of a held session: the next follows.
        m_outgoing.abort();
        scheduleRetry();
        return;
    }
    // A connection back may give way to the initiator's connection.
    if (takeConnectBackFailure())
        return;
    connectFailed();
}

void Connection::connectFailed()
{
    stopConnecting();
    m_session.stopConnectBack();
    // A copy that speaks only the original protocol says nothing more than it always did.
    if (m_game.offersOneConnection())
        setReachNote(
            m_game.isInitiator() ? ReachNote::PartnerUnreachable : ReachNote::CallBackFailed);
    m_held.clear();
    m_heldFrom = nullptr;
    if (m_outgoing.socketBusy())
        m_outgoing.socket()->abort();
    m_game.setInitiator(false);
    m_view.button = LinkView::Button::Connect;
    changed();
    // The connect button stays disabled until the player has read the warning.
    m_warnings.add({ LinkWarning::ConnectFailed, {} }, [this] {
        m_view.connectEnabled = true;
        changed();
    });
}

void Connection::sendRecord(const Record &record)
{
    QTcpSocket *const socket = writeSocket();
    if (!socket)
        return;
    socket->write(encodeRecord(record));
    m_session.heartbeat().noteSent();
    // A partner that no longer reads (while it may go on writing, and be answered) would
    // make the unwritten records grow without end: the link counts as lost instead.
    if (socket != m_outgoing.socket() && socket->bytesToWrite() > m_writeLimit) {
        closeSharedIncoming();
        return;
    }
    if (m_outgoing.socket()->bytesToWrite() > m_writeLimit) {
        m_outgoing.abort();
        if (gameSocketOpen())
            onGameSocketDisconnected();
    }
}

void Connection::rememberPartner(const QString &name)
{
    QString address;
    if (gameSocketOpen())
        address = addressText(m_outgoing.socket()->peerAddress());
    else if (m_dispatching)
        address = addressText(m_dispatching->socket()->peerAddress());
    if (!address.isEmpty())
        m_ui->rememberPartner(address, name);
}

void Connection::linkLost()
{
    if (m_session.closed() || m_ownClose == OwnClose::Clearing)
        return;
    if (holding()) {
        holdAttemptLost();
        return;
    }
    if (m_ownClose == OwnClose::Ending || !m_game.canHoldSession()) {
        m_game.requestSessionEnd();
        return;
    }
    // With a partner that can resume, the session waits for it instead of ending. The two
    // connections report their ends in no fixed order: a partner that hung up (or found the
    // positions apart) wrote its last records on the other connection just before it closed
    // both. So the choice waits until the other connection has closed too, and everything on
    // it has been read, or for a moment at most when it stays open (a broken route closes
    // nothing); a farewell among what is read ends the session instead.
    m_session.hold().startDeciding();
    if (!partnerConnectionOpen())
        decideHold();
}

void Connection::decideHold()
{
    if (!m_session.hold().endDeciding())
        return;
    if (m_session.closed())
        return;
    if (m_game.holdSession())
        beginHold();
    else
        m_game.requestSessionEnd();
}

// Pending work of the tick ---------------------------------------------------------------------

void Connection::endSession()
{
    stopHold();
    // A choice to hold that was still waiting belongs to the session that ends here.
    m_session.hold().endDeciding();
    if (!m_game.sessionRunning()) {
        // No session to tear down. A connection that closed before its session started
        // still leaves the connect button ready for the next attempt.
        if (!gameSocketActive()) {
            m_game.setInitiator(false);
            m_session.forgetHangUp();
            m_view.button = LinkView::Button::Connect;
            m_view.connectEnabled = true;
            m_game.showLinkOpen(false);
            changed();
        }
        return;
    }

    m_session.forget();
    const QString fault = m_game.partnerFault();
    // A partner that could resume learns that this session is over (a refused partner, a
    // hold that ran out) and does not wait for it.
    sayFarewell();
    m_game.closeSession();
    if (gameSocketActive()) // its notification asks for a session end again; harmless
        closeOwn(OwnClose::Ending, [this] { closeGameSocket(); });
    // A refused partner's connections all go, extra ones too: nothing more is read from it.
    closeSessionConnections(!fault.isEmpty());
    m_view.button = LinkView::Button::Connect;
    m_view.connectEnabled = true;
    m_ui->setChatEnabled(false);
    const bool hungUp = m_session.close();
    // A partner who reconnects before the player has read the warning must find the link
    // ready, not counted extra.
    const bool warn = !hungUp || !fault.isEmpty();
    if (m_incomingCount > 0)
        m_incomingCount = 0;
    changed();
    if (warn)
        m_warnings.add(fault.isEmpty() ? LinkNotice { LinkWarning::LinkLost, {} }
                                       : LinkNotice { LinkWarning::PartnerFault, fault });
}

void Connection::sendBeat()
{
    if (m_game.heartbeatAgreed())
        sendRecord(protocol::beatRecord());
}

void Connection::onPartnerSilent()
{
    if (!m_game.heartbeatAgreed())
        return;
    // Its copy or the route to it is gone, though the connection stays open: like a lost
    // link, the session is held for the partner to come back when both can resume, and ends
    // with the link-lost warning otherwise.
    m_session.heartbeat().stop();
    linkLost();
}

void Connection::sessionStarted()
{
    m_session.started();
}

void Connection::changed()
{
    m_ui->setTwoOnCompEnabled(twoOnCompEnabled());
    emit linkChanged();
}

} // namespace tabla
