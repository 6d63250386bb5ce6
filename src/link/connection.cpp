#include "connection.h"

#include "address.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLockFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace tabla {

const QString Connection::InvalidAddressText = QStringLiteral("Въвели сте неправилен IP адрес!");
const QString Connection::ConnectFailedText
    = QStringLiteral("Невалиден IP адрес или партньорът не е стартирал играта!");
const QString Connection::LinkLostText
    = QStringLiteral("Връзката с партньра се прекъсна или се е отказал!");
const QString Connection::ConfirmHangUpText
    = QStringLiteral("Наистина ли искате да приключите играта?");
const QString Connection::ConnectCaptionText = QStringLiteral("Включи се");
const QString Connection::DisconnectCaptionText = QStringLiteral("Изключи се");

namespace {

// The socket layer keeps at most this much unread text per incoming connection, and one
// read notification decodes at most this much, so a peer that floods the connection cannot
// hold up the event loop or make the buffer grow: TCP flow control holds the rest back.
constexpr qint64 ReadChunk = 16 * 1024;

// Records from a partner are decoded a few at a time (ReadSlice bytes hold at most eight),
// and one turn of the event loop stops decoding once it has spent DispatchBudgetMs: some
// records cost the game real work (a handshake starts a new session over the running one),
// and a flood of them must not hold up the windows, the tick and the other sockets.
constexpr qint64 ReadSlice = 64;
constexpr qint64 DispatchBudgetMs = 5;

// Records that arrive before this copy's own outgoing connection has opened wait for it;
// the partner sends only its handshake before it hears back, so a few are plenty.
constexpr size_t MaxHeld = 32;

// Keepalive probes on an open connection, so that a partner whose computer vanished (no FIN,
// no RST) is found even while neither side writes.
void SetKeepAlive(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    const int idle = Connection::KeepAliveIdleSeconds;
    const int interval = Connection::KeepAliveIntervalSeconds;
    const int probes = Connection::KeepAliveProbes;
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// Addresses travel and are stored as dotted IPv4 text; an IPv4-mapped IPv6 address
// (::ffff:a.b.c.d) is given in its IPv4 form. Empty for anything else.
QString IPv4Text(const QHostAddress &address)
{
    bool ok = false;
    const quint32 ip4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(ip4).toString() : QString();
}

// A dotted address that isValidAddress accepted, as a number: every part is decimal, so
// "010.0.0.1" is 10.0.0.1 and never read as octal.
quint32 AddressValue(const QString &text)
{
    quint32 value = 0;
    for (const QStringView part : QStringView(text).split(u'.'))
        value = value << 8 | quint32(part.toUInt());
    return value;
}

} // namespace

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
    // The rest of a read waits for a later turn of the event loop (onClientReadyRead).
    bool readScheduled = false;
};

Connection::Connection(LinkPort &game, LinkUi *ui, QObject *parent)
    : QObject(parent)
    , m_game(game)
    , m_ui(ui ? ui : &m_defaultUi)
    , m_serverSocket(new QTcpServer(this))
    , m_gameSocket(new QTcpSocket(this))
{
    connect(
        m_serverSocket, &QTcpServer::newConnection, this, &Connection::onClientConnected);
    connect(m_gameSocket, &QTcpSocket::connected, this, &Connection::onGameSocketConnected);
    connect(m_gameSocket, &QTcpSocket::disconnected, this, &Connection::onGameSocketDisconnected);
    connect(m_gameSocket, &QTcpSocket::errorOccurred, this, &Connection::onGameSocketError);
    // This copy never reads its outgoing connection: whatever the partner writes there is
    // read in small pieces and dropped, so it cannot pile up in the socket's buffer.
    m_gameSocket->setReadBufferSize(ReadChunk);
    connect(m_gameSocket, &QTcpSocket::readyRead, this, &Connection::discardGameSocketInput);
}

Connection::~Connection()
{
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

bool Connection::takeInstanceLock(const QString &lockDirectory)
{
    const QString dir = lockDirectory.isEmpty() ? QDir::tempPath() : lockDirectory;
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
    m_view.portLabel = QStringLiteral("Port ") + QString::number(m_listenPort);
    changed();
}

void Connection::listenOn(int port)
{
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
    return m_gameOpen || m_gameSocket->state() != QAbstractSocket::UnconnectedState;
}

// Control window ---------------------------------------------------------------------------

void Connection::toggleConnection()
{
    if (gameSocketActive()) {
        if (!m_ui->ask(ConfirmHangUpText))
            return;
        const bool wasOpen = m_gameOpen;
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
    m_game.setInitiator(true);
    m_view.connectCaption = DisconnectCaptionText;
    m_view.connectEnabled = false;
    changed();
    connectTo(AddressValue(address));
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
    m_view.portLabel = QStringLiteral("Port ") + QString::number(m_serverPort);
    changed();
    return true;
}

// The outgoing connection -------------------------------------------------------------------

void Connection::connectTo(quint32 address)
{
    m_connecting = true;
    m_gameSocket->connectToHost(QHostAddress(address), quint16(m_clientPort));
    changed();
}

void Connection::closeGameSocket()
{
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
    m_connecting = false;
    m_gameOpen = true;
    m_linkClosed = false;
    m_ui->focusAutoAttach();
    m_game.showLinkOpen(true);
    m_view.connectCaption = DisconnectCaptionText;
    m_view.connectEnabled = true;
    m_view.myIp = IPv4Text(m_gameSocket->localAddress());
    SetKeepAlive(m_gameSocket);
    changed();
    m_ui->hideControlWindow();
    if (m_game.isInitiator())
        m_game.startHandshake(m_ui->gameName(), m_ui->myName());
    releaseHeld();
}

void Connection::onGameSocketDisconnected()
{
    m_gameOpen = false;
    m_held.clear();
    m_heldFrom = nullptr;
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
    m_connecting = false;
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

void Connection::sendRecord(const GameMessage &record)
{
    if (!m_gameOpen || m_gameSocket->state() != QAbstractSocket::ConnectedState)
        return;
    m_gameSocket->write(encodeMessage(record));
    // A partner that no longer reads (while it may go on writing, and be answered) would
    // make the unwritten records grow without end: the link counts as lost instead.
    if (m_gameSocket->bytesToWrite() > m_writeLimit) {
        m_connecting = false;
        m_gameSocket->abort();
        if (m_gameOpen)
            onGameSocketDisconnected();
    }
}

void Connection::discardGameSocketInput()
{
    // One chunk a notification: a flood cannot hold up the event loop, and the socket layer
    // reads on as soon as the buffer has room again.
    const QByteArray dropped = m_gameSocket->read(ReadChunk);
    Q_UNUSED(dropped);
}

void Connection::rememberPartner(const QString &name)
{
    QString address;
    if (m_gameOpen)
        address = IPv4Text(m_gameSocket->peerAddress());
    else if (m_dispatching)
        address = IPv4Text(m_dispatching->socket->peerAddress());
    if (!address.isEmpty())
        m_ui->rememberPartner(address, name);
}

// Incoming connections ---------------------------------------------------------------------

void Connection::onClientConnected()
{
    while (QTcpSocket *socket = m_serverSocket->nextPendingConnection()) {
        auto *client = new Incoming(socket, this);
        socket->setReadBufferSize(ReadChunk);
        SetKeepAlive(socket);
        // Both old connections of a session are closed but its end has not run on the tick
        // yet: it is settled now, so that a partner who comes straight back is taken as a
        // new partner and not as an extra connection.
        if (!partnerConnectionOpen()) {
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

        ++m_incomingCount;
        const bool connectBack
            = !gameSocketActive() && !m_game.isInitiator() && m_incomingCount < 2;
        if (m_incomingCount >= 2) {
            client->extra = true;
            m_game.requestCloseExtraIncoming();
            --m_incomingCount;
        }
        bool ok = false;
        const quint32 address = socket->peerAddress().toIPv4Address(&ok);
        if (connectBack && ok)
            connectTo(address); // back to where the initiator's connection came from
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
            bytes, [this, client](const GameMessage &record) { dispatch(client, record); });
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

void Connection::dispatch(Incoming *client, const GameMessage &record)
{
    if (m_gameOpen) {
        Incoming *const outer = m_dispatching;
        m_dispatching = client;
        emit recordReceived(record);
        m_game.receiveRecord(record);
        m_dispatching = outer;
    } else if (m_gameSocket->state() != QAbstractSocket::UnconnectedState) {
        // The initiator's handshake can come before this copy's own connection back has
        // opened; it is handled once it has, so the answer reaches the initiator and the
        // address book gets the address of that connection.
        if (m_held.size() < MaxHeld) {
            m_held.push_back(record);
            m_heldFrom = client;
        }
    }
    // With no outgoing connection there is nobody to answer: the record is dropped.
}

void Connection::releaseHeld()
{
    std::vector<GameMessage> held;
    held.swap(m_held);
    Incoming *const from = m_heldFrom;
    m_heldFrom = nullptr;
    for (const GameMessage &record : held) {
        if (!m_gameOpen)
            break;
        dispatch(from, record);
    }
}

void Connection::onClientDisconnected(Incoming *client)
{
    const auto it = std::find(m_incoming.begin(), m_incoming.end(), client);
    if (it == m_incoming.end())
        return;
    remove(client);
    // The close of an extra connection is absorbed: it was never the partner's.
    if (client->extra) {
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
    if (m_closingOwn)
        return;
    const auto waiting = std::find_if(
        m_incoming.begin(), m_incoming.end(), [](const Incoming *c) { return c->extra; });
    if (waiting == m_incoming.end())
        return;
    if (m_game.sessionRunning())
        endSession(); // closes the outgoing connection to the old partner
    if (partnerConnectionOpen())
        return;
    Incoming *const client = *waiting;
    client->extra = false;
    m_incomingCount = 1;
    bool ok = false;
    const quint32 address = client->socket->peerAddress().toIPv4Address(&ok);
    if (!m_game.isInitiator() && ok)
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
    if (m_dispatching == client)
        m_dispatching = nullptr;
    // Handlers of this connection may still be on the stack; it goes once they have returned.
    client->socket->disconnect();
    client->deleteLater();
}

void Connection::linkLost()
{
    if (m_linkClosed)
        return;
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

    const QString fault = m_game.partnerFault();
    m_game.closeSession();
    m_closingOwn = true;
    if (gameSocketActive())
        closeGameSocket(); // its notification asks for a session end again; harmless
    m_closingOwn = false;
    if (!fault.isEmpty()) {
        // A refused partner's own connection is closed too: nothing more is read from it.
        const std::vector<Incoming *> refused = m_incoming;
        for (Incoming *client : refused) {
            client->socket->abort();
            remove(client);
        }
    }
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
