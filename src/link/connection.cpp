#include "connection.h"

#include "address.h"
#include "connectioninternal.h"
#include "protocol/extension.h"

#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLockFile>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QPointer>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tabla {

using namespace linkbounds;

const QString Connection::InvalidAddressText = QStringLiteral("Въвели сте неправилен IP адрес!");
const QString Connection::ConnectFailedText
    = QStringLiteral("Невалиден IP адрес или партньорът не е стартирал играта!");
const QString Connection::LinkLostText
    = QStringLiteral("Връзката с партньра се прекъсна или се е отказал!");
const QString Connection::ConfirmHangUpText
    = QStringLiteral("Наистина ли искате да приключите играта?");
const QString Connection::ConnectCaptionText = QStringLiteral("Включи се");
const QString Connection::DisconnectCaptionText = QStringLiteral("Изключи се");
const QString Connection::NotListeningText = QStringLiteral("Не слуша");
const QString Connection::SelfConnectText
    = QStringLiteral("Това е адресът на собствената ви игра! Въведете IP адреса на партньора.");

namespace {

// Records that arrive before this copy's own outgoing connection has opened wait for it;
// the partner sends only its handshake before it hears back, so a few are plenty.
constexpr size_t MaxHeld = 32;

// Keepalive probes on an open connection, so that a partner whose computer vanished (no FIN,
// no RST) is found even while neither side writes; and, since keepalive stays silent while
// written data waits for its acknowledgement, a bound on that wait too (TCP_USER_TIMEOUT), so
// that a link that died under unacknowledged records is found as soon.
void SetKeepAlive(QTcpSocket *socket, int deadLinkMs)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    // DefaultDeadLinkMs gives KeepAliveIdleSeconds, KeepAliveIntervalSeconds and KeepAliveProbes.
    const int idle = deadLinkMs == Connection::DefaultDeadLinkMs
        ? Connection::KeepAliveIdleSeconds
        : std::max(1, deadLinkMs / 3000);
    const int interval = deadLinkMs == Connection::DefaultDeadLinkMs
        ? Connection::KeepAliveIntervalSeconds
        : std::max(1, deadLinkMs / 6000);
    const int probes = Connection::KeepAliveProbes;
    const unsigned int userTimeout = unsigned(deadLinkMs);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#ifdef TCP_USER_TIMEOUT
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
#endif
}

// The local end of a socket, as the system has bound it: an outgoing connection has its
// local port from the moment its connect starts, before the socket layer reports it. An
// IPv4-mapped IPv6 address is given in its IPv4 form.
bool LocalEndpoint(const QTcpSocket *socket, QHostAddress &address, quint16 &port)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    sockaddr_storage local {};
    socklen_t size = sizeof local;
    if (::getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &size) != 0)
        return false;
    address.setAddress(reinterpret_cast<const sockaddr *>(&local));
    if (local.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&local)->sin_port);
    else if (local.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&local)->sin6_port);
    else
        return false;
    bool mapped = false;
    const quint32 ip4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(ip4);
    return port != 0;
}

// A directory that only this user can write to and that belongs to this user.
bool IsPrivateDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir() || info.ownerId() != ::getuid())
        return false;
    const QFile::Permissions shared = QFile::WriteGroup | QFile::WriteOther;
    return !(info.permissions() & shared);
}

} // namespace

Connection::Connection(LinkPort &game, LinkUi *ui, QObject *parent)
    : QObject(parent)
    , m_game(game)
    , m_ui(ui ? ui : &m_defaultUi)
    , m_serverSocket(new QTcpServer(this))
    , m_gameSocket(new QTcpSocket(this))
{
    // The partner is reached directly at its address. Without this, every connection asks
    // for the system's proxy settings first, and the event loop waits for that answer (tens
    // of milliseconds on a busy computer, longer where the settings are found on the network).
    m_serverSocket->setProxy(QNetworkProxy::NoProxy);
    m_gameSocket->setProxy(QNetworkProxy::NoProxy);
    connect(m_serverSocket, &QTcpServer::newConnection, this, &Connection::onClientConnected);
    connect(m_gameSocket, &QTcpSocket::connected, this, &Connection::onGameSocketConnected);
    connect(m_gameSocket, &QTcpSocket::disconnected, this, &Connection::onGameSocketDisconnected);
    connect(m_gameSocket, &QTcpSocket::errorOccurred, this, &Connection::onGameSocketError);
    // This copy reads its outgoing connection only when the partner switched to one
    // connection (onGameSocketReadyRead); whatever else the partner writes there is read in
    // small pieces and dropped, so it cannot pile up in the socket's buffer.
    m_gameSocket->setReadBufferSize(ReadChunk);
    connect(m_gameSocket, &QTcpSocket::readyRead, this, &Connection::onGameSocketReadyRead);
    setUpOneConnection();
    setUpHold();
    connect(&m_heartbeat, &Heartbeat::beatDue, this, &Connection::sendBeat);
    connect(&m_heartbeat, &Heartbeat::partnerSilent, this, &Connection::onPartnerSilent);
}

Connection::~Connection()
{
    // A partner that could resume is told that this copy is gone for good.
    sayFarewell();
    // Close everything without notifications: nothing of this copy may run any more.
    m_gameSocket->disconnect(this);
    m_gameSocket->abort();
    for (Incoming *client : m_incoming) {
        client->socket->disconnect(this);
        client->socket->abort();
    }
    m_serverSocket->close();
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

QString Connection::instanceLockDirectory()
{
    // The runtime directory is the user's own, made for exactly this kind of file, and
    // emptied when the user's last session ends.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (IsPrivateDirectory(runtime))
        return runtime;
    // Without one (or with one that is not private), a folder in the user's own cache.
    QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        cache = QDir::home().filePath(QStringLiteral(".cache"));
    const QString dir = QDir(cache).filePath(QStringLiteral("tabla"));
    QDir().mkpath(dir);
    return dir;
}

bool Connection::takeInstanceLock(const QString &lockDirectory)
{
    const QString dir = lockDirectory.isEmpty() ? instanceLockDirectory() : lockDirectory;
    m_instanceLock = std::make_unique<QLockFile>(
        QDir(dir).filePath(QString::fromLatin1(InstanceName) + QStringLiteral(".lock")));
    // Only a dead owner makes the lock stale, never its age: a copy may run for days.
    m_instanceLock->setStaleLockTime(0);
    if (m_instanceLock->tryLock(0))
        return false;
    const QLockFile::LockError error = m_instanceLock->error();
    m_instanceLock.reset();
    // Held by a live process (of this user or, when the file is not ours, of another).
    return error == QLockFile::LockFailedError || error == QLockFile::PermissionError;
}

void Connection::start(const QStringList &arguments)
{
    const bool second = takeInstanceLock();
    start(portFromArguments(arguments), second);
}

void Connection::start(int listenPort, bool secondInstance)
{
    m_secondInstance = secondInstance;
    m_game.setInitiator(false);
    m_listenPort = listenPort;
    m_serverPort = listenPort;
    m_clientPort = listenPort;
}

void Connection::startListening()
{
    if (!m_secondInstance)
        listenOn(m_serverPort);
    showPort();
}

void Connection::showPort()
{
    m_view.portLabel = isListening()
        ? QStringLiteral("Port ") + QString::number(m_serverSocket->serverPort())
        : NotListeningText;
    changed();
}

void Connection::listenOn(int port)
{
    // Every local address, IPv4 and IPv6 alike, on one dual-stack socket. Where the system
    // offers no IPv6, or another program holds the port on IPv6 only, IPv4 alone is the
    // program's old way and still serves.
    if (m_serverSocket->listen(QHostAddress::Any, quint16(port)))
        return;
    if (m_serverSocket->listen(QHostAddress::AnyIPv4, quint16(port)))
        return;
    // What went wrong is the socket layer's own text, in the windows' language. The windows
    // read Qt's translation only when a text of Qt's is shown, so the last try is made once
    // more after it is read, and its text is the one shown.
    m_ui->useQtTexts();
    if (!m_serverSocket->listen(QHostAddress::AnyIPv4, quint16(port)))
        m_ui->warn(m_serverSocket->errorString());
}

bool Connection::isListening() const
{
    return m_serverSocket->isListening();
}

QTcpSocket *Connection::incomingSocket(int index) const
{
    return index >= 0 && index < int(m_incoming.size()) ? m_incoming[size_t(index)]->socket
                                                        : nullptr;
}

bool Connection::gameSocketOpen() const
{
    return m_gameOpen;
}

bool Connection::gameSocketActive() const
{
    return m_gameOpen || m_sharedIncoming
        || m_gameSocket->state() != QAbstractSocket::UnconnectedState;
}

// Control window ---------------------------------------------------------------------------

void Connection::toggleConnection()
{
    if (m_holding) {
        hangUpHeld();
        return;
    }
    if (gameSocketActive()) {
        if (!m_ui->ask(ConfirmHangUpText))
            return;
        const bool wasOpen = m_gameOpen || m_sharedIncoming;
        sayFarewell();
        m_closingOwn = true;
        closeGameSocket(); // reports onGameSocketDisconnected before it returns
        m_closingOwn = false;
        if (wasOpen)
            m_localHangUp = true;
        else // a connect given up before it opened: nothing to tear down
            m_game.setInitiator(false);
        m_view.connectCaption = ConnectCaptionText;
        m_view.connectEnabled = true;
        changed();
        return;
    }

    const QString address = typedAddress(m_ui->ipText());
    if (!isValidAddress(address)) {
        m_ui->warn(InvalidAddressText);
        return;
    }
    const QHostAddress target = parseAddress(address);
    if (isOwnListener(target, m_clientPort)) {
        m_ui->warn(SelfConnectText);
        return;
    }
    m_game.setInitiator(true);
    m_view.reachNote.clear();
    m_view.connectCaption = DisconnectCaptionText;
    m_view.connectEnabled = false;
    changed();
    connectTo(target);
}

// Connecting to this copy's own address and listening port would make it play against
// itself (every opening throw a tie, for ever). This catches the plain cases before any
// connect: one of this computer's own addresses, or 0.0.0.0, with the port this copy
// listens on. Any other way back to this copy is caught once both ends exist
// (isOwnOutgoing).
bool Connection::isOwnListener(const QHostAddress &address, int port) const
{
    if (!isListening() || port != m_serverSocket->serverPort())
        return false;
    if (address.isEqual(QHostAddress::AnyIPv4) || address.isEqual(QHostAddress::AnyIPv6))
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&address](const QHostAddress &a) {
        return a.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
    });
}

// An incoming connection whose far end is this copy's own outgoing connection: the same
// address and port.
bool Connection::isOwnOutgoing(const QTcpSocket *incoming) const
{
    if (!gameSocketActive())
        return false;
    QHostAddress address;
    quint16 port = 0;
    if (!LocalEndpoint(m_gameSocket, address, port))
        return false;
    return incoming->peerAddress().isEqual(address, QHostAddress::ConvertV4MappedToIPv4)
        && incoming->peerPort() == port;
}

// Both ends of a connection of this copy to itself go, before any record has been read from
// it; the player is told why.
void Connection::refuseSelfConnection(Incoming *client)
{
    if (client) {
        client->socket->abort();
        remove(client);
        if (!m_game.sessionRunning() && m_incomingCount > 0)
            --m_incomingCount;
    }
    closeGameSocket();
    m_held.clear();
    m_heldFrom = nullptr;
    m_game.setInitiator(false);
    m_view.connectCaption = ConnectCaptionText;
    m_view.connectEnabled = false;
    changed();
    // Like a failed connect: the button is ready again once the player has read why.
    warnLater(SelfConnectText, [this] {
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
    m_serverSocket->close();
    if (!down) {
        m_clientPort = port;
        m_serverPort = port;
    } else if (m_secondInstance) {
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
    if (!m_holding)
        m_oneConnectionSession = false;
    m_connecting = true;
    m_gameSocket->connectToHost(address, quint16(m_clientPort));
    // A connection back that gets no answer may give way to the initiator's connection (not an
    // attempt to take up a held session: that one just tries again).
    if (!m_game.isInitiator() && !m_holding)
        m_connectBackTimer->start(m_connectBackTimeoutMs);
    changed();
}

void Connection::closeGameSocket()
{
    // The one connection that carries this copy's records is the initiator's.
    closeSharedIncoming();
    // Whatever was written still leaves: the records go to the system first, and a close
    // with nothing unread sends them before its FIN.
    if (m_gameOpen)
        m_gameSocket->flush();
    m_connecting = false;
    m_gameSocket->abort();
    if (m_gameOpen) // the socket layer did not report the close itself
        onGameSocketDisconnected();
}

void Connection::onGameSocketConnected()
{
    for (Incoming *client : m_incoming) {
        if (!client->extra && isOwnOutgoing(client->socket)) {
            refuseSelfConnection(client);
            return;
        }
    }
    m_connecting = false;
    m_connectBackTimer->stop();
    m_gameOpen = true;
    m_linkClosed = false;
    if (!m_game.isInitiator())
        m_view.reachNote.clear(); // both ways work
    m_ui->focusAutoAttach();
    m_game.showLinkOpen(true);
    m_view.connectCaption = DisconnectCaptionText;
    m_view.connectEnabled = true;
    m_view.myIp = addressText(m_gameSocket->localAddress());
    SetKeepAlive(m_gameSocket, m_deadLinkMs);
    // Each record is small and written whole, and this connection carries nothing back to
    // acknowledge it at once: without this, a record written while the one before is not yet
    // acknowledged waits for that acknowledgement (Nagle), which the partner may delay.
    m_gameSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_heartbeat.start();
    if (m_holding) {
        // Connected again to the partner of a held session: no new handshake.
        m_game.resumeLinkOpened();
        finishHoldIfConnected();
        releaseHeld();
        changed();
        return;
    }
    // Where the partner listens: both copies can reach it again there if the link drops.
    m_partnerAddress = m_gameSocket->peerAddress();
    m_partnerHost = m_partnerAddress;
    changed();
    m_ui->hideControlWindow();
    if (m_game.isInitiator())
        m_game.startHandshake(m_ui->gameName(), m_ui->myName());
    releaseHeld();
}

void Connection::onGameSocketDisconnected()
{
    // The initiator's connection that carried the partner's records as well: what is left in
    // it is read before the close counts, as on an accepted connection.
    while (m_gameTwoWay && m_gameSocket->bytesAvailable() > 0) {
        const QByteArray bytes = m_gameSocket->read(ReadSlice);
        m_gameReader.feed(bytes, [this](const Record &record) {
            if (m_gameTwoWay)
                dispatch(nullptr, record);
        });
    }
    m_gameOpen = false;
    m_heartbeat.stop();
    m_held.clear();
    m_heldFrom = nullptr;
    resetOneConnection();
    linkLost();
    adoptWaitingInitiator();
    changed();
}

void Connection::onGameSocketError(QAbstractSocket::SocketError error)
{
    // The partner's close is reported as an error first; the disconnect notification that
    // follows it is what counts.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    if (m_gameOpen) {
        // A failure of the open connection ends the session like a lost link.
        linkLost();
        closeGameSocket();
        return;
    }
    // A late report about a connection that is already closed changes nothing.
    if (!m_connecting)
        return;
    // The connect failed (nobody listens, the host cannot be reached).
    if (m_holding) {
        // One attempt to reach the partner of a held session: the next follows.
        m_connecting = false;
        m_gameSocket->abort();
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
    m_connecting = false;
    m_connectBackTimer->stop();
    // A copy that speaks only the original protocol says nothing more than it always did.
    if (m_game.offersOneConnection())
        setReachNote(m_game.isInitiator() ? PartnerUnreachableText.arg(m_serverPort)
                                          : CallBackFailedText);
    m_held.clear();
    m_heldFrom = nullptr;
    if (m_gameSocket->state() != QAbstractSocket::UnconnectedState)
        m_gameSocket->abort();
    m_game.setInitiator(false);
    m_view.connectCaption = ConnectCaptionText;
    changed();
    // The connect button stays disabled until the player has read the warning.
    warnLater(ConnectFailedText, [this] {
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
    m_heartbeat.noteSent();
    // A partner that no longer reads (while it may go on writing, and be answered) would
    // make the unwritten records grow without end: the link counts as lost instead.
    if (socket != m_gameSocket && socket->bytesToWrite() > m_writeLimit) {
        closeSharedIncoming();
        return;
    }
    if (m_gameSocket->bytesToWrite() > m_writeLimit) {
        m_connecting = false;
        m_gameSocket->abort();
        if (m_gameOpen)
            onGameSocketDisconnected();
    }
}

void Connection::rememberPartner(const QString &name)
{
    QString address;
    if (m_gameOpen)
        address = addressText(m_gameSocket->peerAddress());
    else if (m_dispatching)
        address = addressText(m_dispatching->socket->peerAddress());
    if (!address.isEmpty())
        m_ui->rememberPartner(address, name);
}

// Incoming connections ---------------------------------------------------------------------

void Connection::onClientConnected()
{
    while (QTcpSocket *socket = m_serverSocket->nextPendingConnection()) {
        if (isOwnOutgoing(socket)) {
            socket->abort();
            socket->deleteLater();
            refuseSelfConnection(nullptr);
            continue;
        }
        auto *client = new Incoming(socket, this);
        socket->setReadBufferSize(ReadChunk);
        SetKeepAlive(socket, m_deadLinkMs);
        // Both old connections of a session are closed but its end has not run on the tick
        // yet: it is settled now, so that a partner who comes straight back is taken as a
        // new partner and not as an extra connection.
        if (!m_localSession && !m_holding && !partnerConnectionOpen()) {
            if (m_game.sessionRunning())
                endSession();
            m_incomingCount = 0;
        }
        m_incoming.push_back(client);
        connect(socket, &QTcpSocket::readyRead, client, [this, client] {
            // A later turn already goes on with what is buffered.
            if (!client->readScheduled)
                onClientReadyRead(client);
        });
        connect(socket, &QTcpSocket::disconnected, client,
            [this, client] { onClientDisconnected(client); });
        connect(socket, &QTcpSocket::errorOccurred, client,
            [this, client](QAbstractSocket::SocketError e) { onClientError(client, e); });

        client->handshakeTimer.setSingleShot(true);
        connect(&client->handshakeTimer, &QTimer::timeout, this,
            [this, client] { onHandshakeTimeout(client); });
        client->handshakeTimer.start(m_handshakeTimeoutMs);
        if (m_holding) {
            acceptComer(client);
            continue;
        }

        ++m_incomingCount;
        const bool connectBack = !m_localSession && !gameSocketActive()
            && !m_game.isInitiator() && m_incomingCount < 2;
        // While one connection carries the session, every other one is extra.
        if (m_localSession || m_incomingCount >= 2 || oneConnection()) {
            client->extra = true;
            m_game.requestCloseExtraIncoming();
            --m_incomingCount;
        }
        // Back to where the initiator's connection came from, IPv4 or IPv6; an IPv4 partner
        // seen through the dual-stack server (::ffff:a.b.c.d) is reached over IPv4.
        const QHostAddress address = parseAddress(addressText(socket->peerAddress()));
        if (connectBack && !address.isNull())
            connectTo(address);
    }
}

bool Connection::partnerConnectionOpen() const
{
    if (gameSocketActive())
        return true;
    return std::any_of(
        m_incoming.begin(), m_incoming.end(), [](const Incoming *c) { return !c->extra; });
}

void Connection::onHandshakeTimeout(Incoming *client)
{
    if (std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    if (client->comer) {
        refuseComer(client);
        return;
    }
    // The partner of a running session stays; an extra connection goes on the tick anyway.
    if (client->extra || m_game.sessionRunning())
        return;
    // A connection that never completed a handshake: closed like one that ended, so the next
    // initiator is taken as the partner. The connection back to it goes as well, unless this
    // copy's player is the one who connected.
    client->socket->abort();
    onClientDisconnected(client);
    if (!m_game.isInitiator() && gameSocketActive())
        closeGameSocket();
}

void Connection::onClientReadyRead(Incoming *client)
{
    if (std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    // An extra connection is not read. It is closed on the next tick, unless the partner's
    // connections close first and it is taken as the new partner's (adoptWaitingInitiator);
    // what it sent meanwhile waits in its socket, bounded by the read buffer.
    if (client->extra)
        return;
    m_heartbeat.noteReceived();
    const auto listed = [this, client] {
        return std::find(m_incoming.begin(), m_incoming.end(), client) != m_incoming.end();
    };
    QElapsedTimer spent;
    spent.start();
    qint64 taken = 0;
    while (taken < ReadChunk && client->socket->bytesAvailable() > 0) {
        const QByteArray bytes = client->socket->read(ReadSlice);
        taken += bytes.size();
        client->reader.feed(
            bytes, [this, client](const Record &record) { dispatch(client, record); });
        if (!listed() || client->extra || spent.elapsed() >= DispatchBudgetMs)
            break;
    }
    // The rest is read on a later turn of the event loop.
    if (listed() && client->socket->bytesAvailable() > 0) {
        client->readScheduled = true;
        QTimer::singleShot(0, client, [this, client] {
            client->readScheduled = false;
            onClientReadyRead(client);
        });
    }
}

void Connection::dispatch(Incoming *client, const Record &record)
{
    // The first record of a connection that may bring back the partner of a held session: an
    // incoming one, or the initiator's own outgoing connection after the partner's switch.
    if ((client && client->comer) || (!client && m_holding && m_gameTwoWay)) {
        takeComer(client, record);
        return;
    }
    // While a lost link waits for the choice to hold the session, what the partner sent
    // before it left (a farewell) still goes to the game.
    if (m_gameOpen || m_sharedIncoming || m_holdDecisionPending) {
        Incoming *const outer = m_dispatching;
        m_dispatching = client;
        emit recordReceived(record);
        m_game.receiveRecord(record);
        m_dispatching = outer;
    } else if (m_gameSocket->state() != QAbstractSocket::UnconnectedState
        || m_connectBackFailed) {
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
    Incoming *const from = m_heldFrom;
    m_heldFrom = nullptr;
    for (const Record &record : held) {
        if (!m_gameOpen)
            break;
        dispatch(from, record);
    }
}

void Connection::onClientDisconnected(Incoming *client)
{
    const auto listed = [this, client] {
        return std::find(m_incoming.begin(), m_incoming.end(), client) != m_incoming.end();
    };
    if (!listed())
        return;
    // What the partner wrote before it closed is read to the end before the close counts: its
    // farewell or its last digest may still wait in the buffer, left there by the read budget.
    // The buffer is bounded, so this is bounded too.
    while (!client->extra && !client->comer && client->socket->bytesAvailable() > 0) {
        const QByteArray bytes = client->socket->read(ReadSlice);
        client->reader.feed(
            bytes, [this, client](const Record &record) { dispatch(client, record); });
        if (!listed())
            return;
    }
    remove(client);
    // The close of an extra connection is absorbed: it was never the partner's; nor was a
    // connection that came while the session was held and had not shown itself the partner's.
    if (client->extra || client->comer) {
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
    if (m_closingOwn || m_localSession || m_holding)
        return;
    const auto waiting = std::find_if(
        m_incoming.begin(), m_incoming.end(), [](const Incoming *c) { return c->extra; });
    if (waiting == m_incoming.end())
        return;
    Incoming *const client = *waiting;
    if (m_game.sessionRunning())
        endSession(); // closes the old partner's connections
    if (partnerConnectionOpen()
        || std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    client->extra = false;
    m_incomingCount = 1;
    const QHostAddress address = parseAddress(addressText(client->socket->peerAddress()));
    if (!m_game.isInitiator() && !address.isNull())
        connectTo(address);
    // Its handshake may be waiting unread.
    if (client->socket->bytesAvailable() > 0)
        QTimer::singleShot(0, client, [this, client] { onClientReadyRead(client); });
}

void Connection::onClientError(Incoming *client, QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError || client->extra)
        return;
    if (std::find(m_incoming.begin(), m_incoming.end(), client) == m_incoming.end())
        return;
    if (client->comer) {
        refuseComer(client);
        return;
    }
    // A broken partner connection ends the session like a close.
    linkLost();
    client->socket->abort();
    onClientDisconnected(client);
}

void Connection::remove(Incoming *client)
{
    m_incoming.erase(std::remove(m_incoming.begin(), m_incoming.end(), client), m_incoming.end());
    if (m_heldFrom == client)
        m_heldFrom = nullptr;
    if (m_sharedIncoming == client)
        m_sharedIncoming = nullptr;
    if (m_dispatching == client)
        m_dispatching = nullptr;
    // Handlers of this connection may still be on the stack; it goes once they have returned.
    client->socket->disconnect();
    client->deleteLater();
}

void Connection::linkLost()
{
    if (m_linkClosed || m_holdClosing)
        return;
    if (m_holding) {
        holdAttemptLost();
        return;
    }
    if (m_closingOwn || !m_game.canHoldSession()) {
        m_game.requestSessionEnd();
        return;
    }
    // With a partner that can resume, the session waits for it instead of ending. The two
    // connections report their ends in no fixed order: a partner that hung up (or found the
    // positions apart) wrote its last records on the other connection just before it closed
    // both. So the choice waits until the other connection has closed too, and everything on
    // it has been read, or for a moment at most when it stays open (a broken route closes
    // nothing); a farewell among what is read ends the session instead.
    if (!m_holdDecisionPending) {
        m_holdDecisionPending = true;
        m_holdDecisionTimer.start(HoldDecisionWaitMs);
    }
    if (!partnerConnectionOpen())
        decideHold();
}

void Connection::decideHold()
{
    if (!m_holdDecisionPending)
        return;
    m_holdDecisionPending = false;
    m_holdDecisionTimer.stop();
    if (m_linkClosed || m_holding)
        return;
    if (m_game.holdSession())
        beginHold();
    else
        m_game.requestSessionEnd();
}

// Pending work of the tick ---------------------------------------------------------------------

void Connection::closeNewestIncoming()
{
    // Every connection that was counted as extra, newest first. One that already closed by
    // itself is no longer listed, so the partner's connection is never taken for it.
    std::vector<Incoming *> extras;
    for (auto it = m_incoming.rbegin(); it != m_incoming.rend(); ++it) {
        if ((*it)->extra)
            extras.push_back(*it);
    }
    for (Incoming *client : extras) {
        client->socket->abort();
        onClientDisconnected(client); // absorbed: it was extra
    }
}

void Connection::endSession()
{
    stopHold();
    // A choice to hold that was still waiting belongs to the session that ends here.
    m_holdDecisionPending = false;
    m_holdDecisionTimer.stop();
    if (!m_game.sessionRunning()) {
        // No session to tear down. A connection that closed before its session started
        // still leaves the connect button ready for the next attempt.
        if (!gameSocketActive()) {
            m_game.setInitiator(false);
            m_localHangUp = false;
            m_view.connectCaption = ConnectCaptionText;
            m_view.connectEnabled = true;
            m_game.showLinkOpen(false);
            changed();
        }
        return;
    }

    m_oneConnectionSession = false;
    m_partnerAddress.clear();
    m_partnerHost.clear();
    const QString fault = m_game.partnerFault();
    // A partner that could resume learns that this session is over (a refused partner, a
    // hold that ran out) and does not wait for it.
    sayFarewell();
    m_game.closeSession();
    m_closingOwn = true;
    if (gameSocketActive())
        closeGameSocket(); // its notification asks for a session end again; harmless
    m_closingOwn = false;
    // A refused partner's connections all go, extra ones too: nothing more is read from it.
    closeSessionConnections(!fault.isEmpty());
    m_view.connectCaption = ConnectCaptionText;
    m_view.connectEnabled = true;
    m_ui->setChatEnabled(false);
    m_linkClosed = true;
    // A partner who reconnects before the player has read the warning must find the link
    // ready, not counted extra.
    const bool warn = !m_localHangUp || !fault.isEmpty();
    m_localHangUp = false;
    if (m_incomingCount > 0)
        m_incomingCount = 0;
    changed();
    if (warn)
        warnLater(fault.isEmpty() ? LinkLostText : fault);
}

void Connection::closeSessionConnections(bool includingExtra)
{
    // The partner's incoming connection would otherwise stay open after a session that this
    // copy ended (a hang-up, the write bound, a failed or silent link) until the partner
    // closed it, and whatever it sent later would be read into the next session.
    // A connection waiting as extra is a new initiator's (adoptWaitingInitiator) or is
    // closed on the next tick; it stays unless asked for.
    const std::vector<Incoming *> open = m_incoming;
    for (Incoming *client : open) {
        if (client->extra && !includingExtra)
            continue;
        // Closed as part of this end: its own close notification would end the session again.
        client->socket->disconnect();
        client->socket->abort();
        remove(client);
    }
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
    m_heartbeat.stop();
    linkLost();
}

void Connection::sessionStarted()
{
    m_localHangUp = false;
    m_linkClosed = false;
}

// Deferred warnings ------------------------------------------------------------------------------

void Connection::warnLater(const QString &text, std::function<void()> after)
{
    // One box per cause: a warning that is already open or waiting is not shown again for a
    // repeat of its cause (a partner who connects and leaves again while the player has not
    // yet read that the link was lost).
    if (m_warningOpen && m_openWarning == text)
        return;
    for (const Warning &waiting : m_warnings) {
        if (waiting.text == text)
            return;
    }
    m_warnings.push_back({ text, std::move(after) });
    // While a box is open, the loop that shows it goes on with this one when it closes.
    if (m_warningOpen || m_warningsScheduled)
        return;
    m_warningsScheduled = true;
    QMetaObject::invokeMethod(this, &Connection::showWarnings, Qt::QueuedConnection);
}

void Connection::showWarnings()
{
    m_warningsScheduled = false;
    if (m_warningOpen)
        return;
    const QPointer<Connection> alive(this);
    while (!m_warnings.empty()) {
        Warning warning = std::move(m_warnings.front());
        m_warnings.pop_front();
        m_warningOpen = true;
        m_openWarning = warning.text;
        // A modal box: sockets and the tick go on while it is open.
        m_ui->warn(warning.text);
        if (!alive)
            return;
        m_warningOpen = false;
        m_openWarning.clear();
        if (warning.after)
            warning.after();
    }
}

void Connection::changed()
{
    m_ui->setTwoOnCompEnabled(twoOnCompEnabled());
    emit linkChanged();
}

} // namespace tabla
