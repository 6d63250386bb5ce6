// The two TCP connections between two copies of the program.
//
// Every copy listens with ServerSocket and, when a game is set up, opens one outgoing
// connection with GameSocket. A copy writes only on its outgoing connection and reads only
// from the connections its server accepted:
//
//   initiator A                                   partner B
//   GameSocket  --- A's records ("a", game) --->  accepted connection (read)
//   accepted connection (read) <--- B's records --- GameSocket (connects back to A's address)
//
// The player who presses the connect button is the initiator; the partner connects back on
// its own to the address the initiator's connection came from, on its own client port, so
// both copies use the same base port. Records are framed as protocol/record.h describes.
//
// One connection is enough when both copies speak the feature "one1" (protocol/extension.h):
// when the connection back cannot be made (refused, or no answer within
// DefaultConnectBackTimeoutMs), the partner writes "u" on the initiator's connection and both
// copies use it in both directions, so only one of the two players needs a port the other
// can reach:
//
//   initiator A                                   partner B
//   GameSocket  --- "a", "e" --------------------> accepted connection (read)
//                                                  connection back refused or unanswered
//   GameSocket  <-- "u", B's records ------------- accepted connection (now written too)
//
// The initiator reads its outgoing connection only then: before "u" it takes nothing from
// it but a switch that comes first, while it offers the feature and has neither a session
// nor a connection back; everything else there is dropped unread, as with the original
// protocol. The bounds of an accepted connection (read budget, write limit, handshake
// timeout) hold on the one connection too. The code of this lives in singlelink.cpp.
//
// Socket notifications are turned into the link's own flags and into requests to the game
// (LinkPort); the game's tick then carries out the pending work (closing an extra incoming
// connection, EndSession), so that one session end results however the socket layer orders
// the notifications. Every session end closes all of the session's connections, the partner's
// incoming one too, whoever ended it. With the "beat1" extension agreed, the link writes a
// beat when it has written nothing for a while and takes a partner it has heard nothing from
// for much longer for gone (Heartbeat, onPartnerSilent).
//
// Warnings that arise in a socket handler or in the tick (the link was lost, a connect
// failed) are shown after the current event is done, one box at a time: a modal box runs an
// event loop of its own, and the link's handlers must not run inside another handler.
// Questions and warnings that answer a click (the hang-up question, a wrong address) are
// shown at once.
//
// With the extension "resume1" a link that drops during a session is held instead (see
// resume.cpp): both copies keep the game for holdTime(), both connect again by themselves
// (the partner not when the session ran over the initiator's one connection), and a connection that comes in meanwhile is read first: only the partner of the
// session (its resume request carries this copy's session token) is taken; anyone else is
// refused like an extra connection. A partner that speaks only the original protocol ends the
// session at once, as ever. A session that ran over one connection comes back over one: the
// partner answers the initiator's new connection with "u" and does not try to connect back.
#pragma once

#include "engine/linkport.h"
#include "heartbeat.h"
#include "linkview.h"
#include "protocol/record.h"
#include "protocol/records.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QLockFile;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tabla {

// What the link asks of the windows: message boxes, the control window's fields, the
// address book, focus and enabled states. Every method has a harmless default, so a test
// overrides only what it looks at (and answers questions).
class LinkUi
{
public:
    virtual ~LinkUi() = default;

    // A modal warning with an OK button. The link calls it only from a click handler, at
    // start-up, or from the event loop after the event that caused it; never twice nested.
    virtual void warn(const QString & /*text*/) { }
    // A modal warning with Yes and No; true for Yes.
    virtual bool ask(const QString & /*text*/) { return false; }
    // The text of the control window's address field (addressBox).
    virtual QString ipText() { return {}; }
    // The game chosen in the control window's list (gameList).
    virtual QString gameName() { return GameNames[0]; }
    // The text of the control window's name field (nameEdit).
    virtual QString myName() { return QStringLiteral("NoName"); }
    // Hide the control window (which saves a changed player name).
    virtual void hideControlWindow() { }
    // Keyboard focus to the game window's autoAttachBox check box.
    virtual void focusAutoAttach() { }
    // rememberPartner of the address book; address is the text addressText gives: dotted
    // IPv4, or IPv6.
    virtual void rememberPartner(const QString & /*address*/, const QString & /*name*/) { }
    // The chat button and the chat window's input line.
    virtual void setChatEnabled(bool) { }
    // The two-copies switch "Двама на един комп": disabled while an outgoing connection is
    // open or being opened (its ports cannot change then).
    virtual void setTwoOnCompEnabled(bool) { }
    // A text of the socket layer (Qt's own) may be shown next: the windows make Qt's texts
    // available in their language first (they read Qt's translation only when needed).
    virtual void useQtTexts() { }
};

class Connection : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultPort = 40000;
    static constexpr int LowestPort = 20000;
    static constexpr int HighestPort = 60000;
    static constexpr int TwoOnCompShift = 5000;
    // Name of the single-instance lock.
    static constexpr const char *InstanceName = "Zelvora";
    // At most this much of this copy's records may wait to be written on the outgoing
    // connection; a partner that reads nothing any more is taken for a lost link past it.
    static constexpr qint64 DefaultWriteLimit = 1024 * 1024;
    // An incoming connection whose session has not started this long after it was accepted
    // is closed, so a silent connection cannot hold the link.
    static constexpr int DefaultHandshakeTimeoutMs = 10000;
    // TCP keepalive on both connections: a partner whose computer vanished is found after
    // about KeepAliveIdle + KeepAliveProbes * KeepAliveInterval seconds (30 s).
    static constexpr int KeepAliveIdleSeconds = 10;
    static constexpr int KeepAliveIntervalSeconds = 5;
    static constexpr int KeepAliveProbes = 4;
    // The same bound on written records that go unacknowledged (TCP_USER_TIMEOUT), in ms.
    static constexpr int DefaultDeadLinkMs = 30000;
    // A connection back that has had no answer this long is given up for the initiator's own
    // connection, when both copies speak the one-connection feature.
    static constexpr int DefaultConnectBackTimeoutMs = 4000;
    // A connection back that failed before the initiator's announcement arrived waits at most
    // this long for it (the initiator sends it right after its handshake); without it the
    // connection back has failed as it always did.
    static constexpr int AnnouncementWaitMs = 1000;
    // How long a dropped session is held for its partner to come back.
    static constexpr int DefaultHoldTimeMs = 120000;
    // The attempts to connect again to a held session's partner: the first after FirstRetryMs,
    // each later one after twice the wait before, at most MaxRetryMs; an attempt that has not
    // connected in AttemptTimeoutMs is given up for the next.
    static constexpr int FirstRetryMs = 200;
    static constexpr int MaxRetryMs = 4000;
    static constexpr int AttemptTimeoutMs = 5000;
    // At most this many connections are read at once while a session is held; more are extra.
    static constexpr int MaxComers = 4;

    // Texts the link shows.
    static const QString InvalidAddressText; // "Въвели сте неправилен IP адрес!"
    static const QString ConnectFailedText; // "Невалиден IP адрес или партньорът не е ..."
    static const QString LinkLostText; // "Връзката с партньра се прекъсна или ..."
    static const QString ConfirmHangUpText; // "Наистина ли искате да приключите играта?"
    static const QString ConnectCaptionText; // "Включи се"
    static const QString DisconnectCaptionText; // "Изключи се"
    static const QString NotListeningText; // portLabel while nothing listens: "Не слуша"
    // A connect that reached this very copy (its own address and listening port).
    static const QString SelfConnectText;
    // What the control window says about who can reach whom (LinkView::reachNote).
    // The initiator could not reach the partner: the partner must connect to this copy.
    static const QString PartnerUnreachableText;
    // The initiator, once the partner fell back on its connection: this player's port cannot
    // be reached, so this player must be the one who connects.
    static const QString CallerUnreachableText;
    // The partner, once it fell back: the other player must be the one who connects.
    static const QString CalledFallbackText;
    // The partner could not connect back and the initiator cannot use one connection.
    static const QString CallBackFailedText;

    explicit Connection(LinkPort &game, LinkUi *ui = nullptr, QObject *parent = nullptr);
    ~Connection() override;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setUi(LinkUi *ui);
    // The bound on unwritten bytes of the outgoing connection (DefaultWriteLimit).
    void setWriteLimit(qint64 bytes) { m_writeLimit = bytes; }
    qint64 writeLimit() const { return m_writeLimit; }
    // How long an incoming connection may go without a session (DefaultHandshakeTimeoutMs).
    // Applies to connections accepted afterwards.
    void setHandshakeTimeout(int ms) { m_handshakeTimeoutMs = ms; }
    int handshakeTimeout() const { return m_handshakeTimeoutMs; }
    // How long a connection back may go unanswered before the one connection is used
    // (DefaultConnectBackTimeoutMs). Applies to connections back started afterwards.
    void setConnectBackTimeout(int ms) { m_connectBackTimeoutMs = ms; }
    int connectBackTimeout() const { return m_connectBackTimeoutMs; }
    // How long a dropped session is held (DefaultHoldTimeMs); from the next drop on.
    void setHoldTime(int ms) { m_holdTimeMs = ms; }
    int holdTime() const { return m_holdTimeMs; }
    // The session waits for its partner to come back.
    bool holding() const { return m_holding; }
    // The pulse of a session that agreed on it (its beat interval and silence limit).
    Heartbeat &heartbeat() { return m_heartbeat; }
    // How long a connection may stay silent or leave what was written unacknowledged before it
    // counts as dead (DefaultDeadLinkMs; keepalive follows it). Applies to connections opened
    // afterwards; tests shorten it.
    void setDeadLinkTime(int ms) { m_deadLinkMs = std::max(1000, ms); }
    int deadLinkTime() const { return m_deadLinkMs; }

    // Start-up --------------------------------------------------------------------------
    // The port from the command line (arguments as QCoreApplication::arguments() gives
    // them, the program first): the first argument if it is a number from 20000 to 60000,
    // else 40000; a word counts as 0.
    static int portFromArguments(const QStringList &arguments);
    // True when another copy of this user holds the lock "Zelvora". The lock of the first
    // copy is taken and kept for the life of this Connection; the lock of a copy that died
    // (even by SIGKILL) is found stale and taken over. lockDirectory defaults to
    // instanceLockDirectory().
    bool takeInstanceLock(const QString &lockDirectory = QString());
    // Where the lock lives: the user's runtime directory (XDG_RUNTIME_DIR), else the user's
    // own cache directory. Never a directory that other users share, so another user's copy
    // never makes this one a second copy.
    static QString instanceLockDirectory();
    // The game window's start-up: the single-instance check, the initiator flag cleared,
    // listenPort from the command line, both ports.
    void start(const QStringList &arguments);
    // The same with an explicit port and instance flag (tests, two copies in one process).
    void start(int listenPort, bool secondInstance);
    // The control window's start-up: listen on all local addresses (IPv4 and IPv6) unless this
    // is a second copy. portLabel tells the truth: "Port " + the port listened on, or
    // NotListeningText when nothing listens (a second copy, or a port that cannot be listened
    // on, which is reported with the socket layer's text; the copy runs on without
    // listening).
    void startListening();

    // Control window ----------------------------------------------------------------------
    // Connect to typedAddress(ui.ipText()), or, while the outgoing connection exists, ask
    // and hang up.
    void toggleConnection();
    // The two-copies switch pressed (down) or released. Refused (false, nothing changes)
    // while an outgoing connection is open or being opened.
    bool setTwoOnComp(bool down);
    bool twoOnCompEnabled() const;

    // What the engine's host forwards -----------------------------------------------------
    // sendRecord: the encoded record in one write on the outgoing connection; nothing when
    // that connection is not open.
    void sendRecord(const Record &record);
    // Tick: close the extra incoming connection(s) waiting to be closed.
    void closeNewestIncoming();
    // Tick: tear the session down (EndSession). The link-lost warning, unless the local
    // player hung up, follows once the tick has returned.
    void endSession();
    // A session started: an earlier hang-up and tear-down are forgotten.
    void sessionStarted();
    // The handshake's partner goes into the address book under the remote address of the
    // open outgoing connection.
    void rememberPartner(const QString &name);

    // A session that needs no connection (a game against the computer in this program)
    // runs or ended. While it runs, every incoming connection is extra: never read, never
    // answered by a connection back, closed on the next tick; the running session is not
    // ended for it.
    void setLocalSession(bool running) { m_localSession = running; }
    bool localSession() const { return m_localSession; }

    // State, for the windows and tests ---------------------------------------------------
    const LinkView &view() const { return m_view; }
    int listenPort() const { return m_listenPort; }
    bool secondInstance() const { return m_secondInstance; }
    // The local player ended the link; the session end shows no warning.
    bool localHangUp() const { return m_localHangUp; }
    // The session has been torn down; later disconnect notifications are ignored.
    bool linkClosed() const { return m_linkClosed; }
    // Incoming connections accepted since the last end of a session, extra ones not counted.
    int incomingCount() const { return m_incomingCount; }
    // A warning waits to be shown or is being shown.
    bool warningPending() const { return m_warningOpen || !m_warnings.empty(); }
    int serverPort() const { return m_serverPort; }
    int clientPort() const { return m_clientPort; }
    bool isListening() const;
    bool gameSocketOpen() const; // the outgoing connection is open
    bool gameSocketActive() const; // open or being opened, or the one connection carries
                                   // this copy's records
    // This copy's records and the partner's travel on one connection: the initiator's.
    bool oneConnection() const { return m_gameTwoWay || m_sharedIncoming; }
    int incomingConnections() const { return int(m_incoming.size()); }
    // The index-th open incoming connection in accept order.
    QTcpSocket *incomingSocket(int index) const;
    QTcpSocket *gameSocket() const { return m_gameSocket; }
    QTcpServer *serverSocket() const { return m_serverSocket; }

Q_SIGNALS:
    // Something the control window shows changed (port, switch, connect button).
    void linkChanged();
    // A complete record from the partner, just before the engine handles it.
    void recordReceived(const tabla::Record &record);

private:
    struct Incoming;

    void onGameSocketConnected();
    void onGameSocketDisconnected();
    void onGameSocketError(QAbstractSocket::SocketError error);
    void onClientConnected();
    void onClientReadyRead(Incoming *client);
    void onClientDisconnected(Incoming *client);
    void onClientError(Incoming *client, QAbstractSocket::SocketError error);
    void onHandshakeTimeout(Incoming *client);
    // Nothing at all came from the partner for the heartbeat's silence limit: what that
    // means for the session is decided here, in one place.
    void onPartnerSilent();
    void sendBeat();
    // Every connection of the ended session is closed, so none outlives it.
    void closeSessionConnections(bool includingExtra);
    bool partnerConnectionOpen() const;
    void adoptWaitingInitiator();

    void connectFailed();

    // One connection both ways (singlelink.cpp).
    void setUpOneConnection();
    void resetOneConnection();
    void onGameSocketReadyRead();
    bool mayTakeSwitch() const;
    void readTwoWayGameSocket();
    bool takeConnectBackFailure();
    void onConnectBackTimeout();
    void decideFallBack(bool waitOver);
    bool partnerOffersOneConnection() const;
    Incoming *initiatorConnection() const;
    void fallBackToOneConnection();
    QTcpSocket *writeSocket() const;
    void closeSharedIncoming();
    void setReachNote(const QString &text);

    void connectTo(const QHostAddress &address);
    bool isOwnListener(const QHostAddress &address, int port) const;
    bool isOwnOutgoing(const QTcpSocket *incoming) const;
    void refuseSelfConnection(Incoming *client);
    void showPort();
    void closeGameSocket();
    void listenOn(int port);
    void linkLost();
    void warnLater(const QString &text, std::function<void()> after = {});
    void showWarnings();
    void dispatch(Incoming *client, const Record &record);
    void releaseHeld();
    void changed();
    void remove(Incoming *client);

    // A dropped link held for the partner (resume.cpp).
    void setUpHold();
    void hangUpHeld();
    void beginHold();
    // A lost link waits for the partner's other connection to close, this long at most, before
    // the session is held: a farewell may still be on its way there.
    static constexpr int HoldDecisionWaitMs = 1000;
    bool m_holdDecisionPending = false;
    QTimer m_holdDecisionTimer;
    void decideHold();
    void holdAttemptLost();
    void dropPartnerConnections();
    void stopHold();
    void retryConnect();
    bool mayReconnect() const;
    void scheduleRetry();
    void acceptComer(Incoming *client);
    void takeComer(Incoming *client, const Record &first);
    void takeRestartedPartner(Incoming *client, const Record &handshake);
    void resumeOverOneConnection(Incoming *client);
    void refuseComer(Incoming *client);
    bool partnerIncomingOpen() const;
    void finishHoldIfConnected();
    void sayFarewell();

    struct Warning
    {
        QString text;
        std::function<void()> after; // runs once the box is closed
    };

    LinkPort &m_game;
    LinkUi *m_ui;
    LinkUi m_defaultUi;
    QTcpServer *m_serverSocket;
    QTcpSocket *m_gameSocket;
    std::vector<Incoming *> m_incoming; // accept order, open ones only
    std::unique_ptr<QLockFile> m_instanceLock;
    std::vector<Record> m_held; // partner records waiting for GameSocket to open
    Incoming *m_heldFrom = nullptr;
    Incoming *m_dispatching = nullptr;
    LinkView m_view;
    std::deque<Warning> m_warnings; // waiting to be shown, in order
    QString m_openWarning; // the text of the box being shown
    bool m_warningOpen = false;
    bool m_warningsScheduled = false;
    int m_listenPort = DefaultPort; // the base port of both sockets, fixed at start
    bool m_secondInstance = false; // another copy already ran here at start
    bool m_localHangUp = false;
    bool m_linkClosed = false;
    int m_incomingCount = 0;
    int m_serverPort = DefaultPort;
    int m_clientPort = DefaultPort;
    bool m_gameOpen = false; // between onGameSocketConnected and onGameSocketDisconnected
    bool m_connecting = false; // a connect was started and has not succeeded or failed yet
    bool m_localSession = false; // see setLocalSession
    // This copy is closing its outgoing connection itself (a hang-up, the session end): the
    // close is not the partner leaving.
    bool m_closingOwn = false;
    qint64 m_writeLimit = DefaultWriteLimit;
    int m_handshakeTimeoutMs = DefaultHandshakeTimeoutMs;

    // One connection both ways. The partner's side: the initiator's connection, which now
    // carries this copy's records too.
    Incoming *m_sharedIncoming = nullptr;
    // The initiator's side: its outgoing connection is read (after the partner's "u").
    bool m_gameTwoWay = false;
    // The outgoing connection's input is dropped unread for the rest of the connection.
    bool m_gameInputRefused = false;
    qint64 m_switchBytesSeen = 0;
    bool m_gameReadScheduled = false;
    RecordReader m_gameReader;
    // The partner's side: the connection back failed, the announcement is awaited.
    bool m_connectBackFailed = false;
    int m_connectBackTimeoutMs = DefaultConnectBackTimeoutMs;
    QTimer *m_connectBackTimer = nullptr;
    QTimer *m_announcementTimer = nullptr;
    QTimer *m_twoWayHandshakeTimer = nullptr;
    // The held session (resume.cpp).
    int m_holdTimeMs = DefaultHoldTimeMs;
    int m_deadLinkMs = DefaultDeadLinkMs;
    bool m_holding = false;
    bool m_holdClosing = false; // the hold itself closes connections: their ends are expected
    QTimer m_holdTimer; // the end of the hold
    QTimer m_retryTimer; // the next attempt to reach the partner
    QTimer m_attemptTimer; // an attempt under way is given up
    int m_retryDelayMs = FirstRetryMs;
    QHostAddress m_partnerAddress; // where this copy's outgoing connection of the session went
    QHostAddress m_partnerHost; // the partner's computer in this session, however it connected
    // The session runs (or ran, while it is held) over one connection both ways; a resume
    // comes back over one as well. Set when one side switches, cleared by a new connect and
    // the session end.
    bool m_oneConnectionSession = false;
    Heartbeat m_heartbeat;
};

} // namespace tabla
