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

const QString Connection::PartnerUnreachableText = QStringLiteral(
    "Партньорът не може да бъде достигнат. Нека той се свърже с вас: портът ви %1 трябва да "
    "е отворен (\u201eОтвори порта в рутера\u201c).");
const QString Connection::CallerUnreachableText = QStringLiteral(
    "Партньорът не стигна до вашия порт: играем по вашата връзка. Занапред вие се свързвайте с "
    "партньора.");
const QString Connection::CalledFallbackText = QStringLiteral(
    "Не стигнах до порта на партньора: играем по неговата връзка. Партньорът трябва да се "
    "свързва с вас.");
const QString Connection::CallBackFailedText = QStringLiteral(
    "Партньорът се свърза, но не стигнах обратно до него: неговата програма иска и нейният порт "
    "да е отворен.");

namespace {

// Before the switch, at most this many bytes of the outgoing connection are looked at; the
// switch record is far shorter.
constexpr qint64 SwitchWindow = 64;

} // namespace

void Connection::setUpOneConnection()
{
    m_connectBackTimer = new QTimer(this);
    m_connectBackTimer->setSingleShot(true);
    connect(m_connectBackTimer, &QTimer::timeout, this, &Connection::onConnectBackTimeout);
    m_announcementTimer = new QTimer(this);
    m_announcementTimer->setSingleShot(true);
    connect(m_announcementTimer, &QTimer::timeout, this, [this] { decideFallBack(true); });
    // The initiator after the switch: like an accepted connection, the one connection must
    // bring a session within the handshake timeout.
    m_twoWayHandshakeTimer = new QTimer(this);
    m_twoWayHandshakeTimer->setSingleShot(true);
    connect(m_twoWayHandshakeTimer, &QTimer::timeout, this, [this] {
        if (m_gameTwoWay && !m_game.sessionRunning())
            closeGameSocket();
    });
}

void Connection::resetOneConnection()
{
    m_gameTwoWay = false;
    m_gameInputRefused = false;
    m_switchBytesSeen = 0;
    m_gameReader.reset();
    m_connectBackFailed = false;
    m_connectBackTimer->stop();
    m_announcementTimer->stop();
    m_twoWayHandshakeTimer->stop();
}

void Connection::setReachNote(const QString &text)
{
    m_view.reachNote = text;
}

QTcpSocket *Connection::writeSocket() const
{
    if (m_gameOpen && m_gameSocket->state() == QAbstractSocket::ConnectedState)
        return m_gameSocket;
    if (m_sharedIncoming)
        return m_sharedIncoming->socket;
    return nullptr;
}

// The partner's side --------------------------------------------------------------------------

Connection::Incoming *Connection::initiatorConnection() const
{
    if (m_heldFrom && !m_heldFrom->extra)
        return m_heldFrom;
    const auto it = std::find_if(
        m_incoming.begin(), m_incoming.end(), [](const Incoming *c) { return !c->extra; });
    return it == m_incoming.end() ? nullptr : *it;
}

bool Connection::partnerOffersOneConnection() const
{
    return std::any_of(m_held.begin(), m_held.end(), [](const Record &record) {
        // An initiator that asks to resume a session this copy cannot reach back may have held
        // it over one connection: then it reads the answer ("rn") there.
        if (protocol::isResumeRecord(record))
            return std::holds_alternative<protocol::ResumeRequest>(
                protocol::parseResume(record).value_or(protocol::ResumeUnknown {}));
        if (record.command != "e")
            return false;
        const auto parsed = protocol::parseExtension(record);
        const auto *announcement = parsed ? std::get_if<protocol::Announcement>(&*parsed) : nullptr;
        return announcement && announcement->features.has(protocol::Feature::OneConnection);
    });
}

bool Connection::takeConnectBackFailure()
{
    if (m_game.isInitiator() || !m_game.offersOneConnection() || !initiatorConnection())
        return false;
    m_connecting = false;
    m_connectBackTimer->stop();
    if (partnerOffersOneConnection()) {
        fallBackToOneConnection();
        return true;
    }
    // A refused connection back is known at once, often before the initiator's records have
    // been read; its announcement comes right after its handshake.
    m_connectBackFailed = true;
    m_announcementTimer->start(AnnouncementWaitMs);
    return true;
}

void Connection::decideFallBack(bool waitOver)
{
    if (!m_connectBackFailed)
        return;
    if (partnerOffersOneConnection() && initiatorConnection()) {
        fallBackToOneConnection();
        return;
    }
    if (!waitOver)
        return;
    // No announcement of the feature: the connection back failed, as it always did.
    m_connectBackFailed = false;
    connectFailed();
}

void Connection::onConnectBackTimeout()
{
    if (!m_connecting || m_gameOpen || m_game.isInitiator() || m_holding)
        return;
    // Without the feature on both sides the connect goes on as it always did.
    if (!m_game.offersOneConnection() || !partnerOffersOneConnection() || !initiatorConnection())
        return;
    fallBackToOneConnection();
}

void Connection::fallBackToOneConnection()
{
    Incoming *const client = initiatorConnection();
    std::vector<Record> held;
    held.swap(m_held);
    m_heldFrom = nullptr;
    m_connecting = false;
    m_connectBackFailed = false;
    m_connectBackTimer->stop();
    m_announcementTimer->stop();
    // The connection back is given up; its socket reports nothing any more that counts.
    if (m_gameSocket->state() != QAbstractSocket::UnconnectedState)
        m_gameSocket->abort();
    if (!client) {
        connectFailed();
        return;
    }
    // The switch goes first, so the initiator knows that what follows are this copy's records.
    client->socket->write(encodeRecord(protocol::oneConnectionRecord()));
    m_sharedIncoming = client;
    m_partnerHost = client->socket->peerAddress();
    m_heartbeat.start();
    m_oneConnectionSession = true;
    m_linkClosed = false;
    m_ui->focusAutoAttach();
    m_game.showLinkOpen(true);
    m_view.connectCaption = DisconnectCaptionText;
    m_view.connectEnabled = true;
    m_view.myIp = addressText(client->socket->localAddress());
    setReachNote(CalledFallbackText);
    changed();
    m_ui->hideControlWindow();
    // The initiator's handshake and announcement, answered on its own connection.
    for (const Record &record : held) {
        if (m_sharedIncoming != client)
            break;
        dispatch(client, record);
    }
}

void Connection::closeSharedIncoming()
{
    Incoming *const client = m_sharedIncoming;
    if (!client)
        return;
    m_sharedIncoming = nullptr;
    // Whatever was written still leaves, as on the outgoing connection.
    client->socket->flush();
    client->socket->abort();
    onClientDisconnected(client);
}

// The initiator's side ------------------------------------------------------------------------

bool Connection::mayTakeSwitch() const
{
    // Only the initiator that offered the feature, only on an open outgoing connection, and
    // only before a session and a connection back exist, or when the held session ran over
    // one connection and its partner comes back the same way.
    if (!m_game.isInitiator() || !m_game.offersOneConnection() || !m_gameOpen)
        return false;
    if (m_holding)
        return m_oneConnectionSession;
    if (m_game.sessionRunning())
        return false;
    return std::none_of(
        m_incoming.begin(), m_incoming.end(), [](const Incoming *c) { return !c->extra; });
}

void Connection::onGameSocketReadyRead()
{
    if (m_gameTwoWay) {
        if (!m_gameReadScheduled)
            readTwoWayGameSocket();
        return;
    }
    if (!m_gameInputRefused && !mayTakeSwitch())
        m_gameInputRefused = true;
    if (!m_gameInputRefused) {
        // The first record on the connection must be the switch, within a few bytes.
        const QByteArray bytes = m_gameSocket->read(SwitchWindow - m_switchBytesSeen);
        m_switchBytesSeen += bytes.size();
        std::vector<Record> after;
        m_gameReader.feed(bytes, [this, &after](const Record &record) {
            if (m_gameInputRefused)
                return;
            if (m_gameTwoWay)
                after.push_back(record);
            else if (record.command == "u" && record.text.isEmpty() && record.gameName.isEmpty())
                m_gameTwoWay = true;
            else
                m_gameInputRefused = true;
        });
        if (m_gameTwoWay) {
            m_oneConnectionSession = true;
            m_twoWayHandshakeTimer->start(m_handshakeTimeoutMs);
            setReachNote(CallerUnreachableText);
            changed();
            for (const Record &record : after) {
                if (!m_gameTwoWay)
                    return;
                dispatch(nullptr, record);
            }
            if (m_gameTwoWay)
                readTwoWayGameSocket();
            return;
        }
        if (!m_gameInputRefused && m_switchBytesSeen >= SwitchWindow)
            m_gameInputRefused = true;
        if (!m_gameInputRefused)
            return;
        m_gameReader.reset();
    }
    // One chunk a notification: a flood cannot hold up the event loop, and the socket layer
    // reads on as soon as the buffer has room again.
    const QByteArray dropped = m_gameSocket->read(ReadChunk);
    Q_UNUSED(dropped);
}

void Connection::readTwoWayGameSocket()
{
    // As an accepted connection is read (onClientReadyRead): a few records at a time, and
    // a later turn of the event loop goes on once this one has spent its budget. What comes
    // here is the partner's, so the pulse hears it.
    if (m_gameSocket->bytesAvailable() > 0)
        m_heartbeat.noteReceived();
    QElapsedTimer spent;
    spent.start();
    qint64 taken = 0;
    while (m_gameTwoWay && taken < ReadChunk && m_gameSocket->bytesAvailable() > 0) {
        const QByteArray bytes = m_gameSocket->read(ReadSlice);
        taken += bytes.size();
        m_gameReader.feed(bytes, [this](const Record &record) {
            if (m_gameTwoWay)
                dispatch(nullptr, record);
        });
        if (spent.elapsed() >= DispatchBudgetMs)
            break;
    }
    if (m_gameTwoWay && m_gameSocket->bytesAvailable() > 0 && !m_gameReadScheduled) {
        m_gameReadScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_gameReadScheduled = false;
            if (m_gameTwoWay)
                readTwoWayGameSocket();
        });
    }
}

} // namespace tabla
