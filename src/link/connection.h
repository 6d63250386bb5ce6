// The two TCP connections between two copies of the program, and the session over them.
//
// The link has five parts, one per role: the Listener only accepts (and keeps the
// single-instance lock); each accepted connection is a PeerConnection (its socket, its reader,
// its handshake timer, its state); this copy's own outgoing connection is an
// OutgoingConnection (its socket, Closed/Connecting/Open, and its input: the switch awaited,
// refused, or both ways); the LinkSession holds what lasts for one session (how far
// it has come to its end, whether it runs over one connection or two, its partner's
// addresses, the hold of a dropped link with its clocks, the pulse) and touches no socket;
// the Connection is the manager that wires the sockets, decides what every connection is and
// tells the session what happened: the outgoing connection, the connection back, the
// one-connection fallback (singlelink.cpp), the hold and resume (resume.cpp). Its source
// files: connection.cpp (start-up, the control window, the outgoing connection, the end of a
// session), incoming.cpp (accepted connections), singlelink.cpp, resume.cpp. What it reports
// to the windows are values (linkview.h); the windows put them into words.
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
// An accepted connection counts for nothing until its first record has arrived (the
// initiator's handshake comes as soon as its connection opens): only then is it taken as the
// partner's and connected back to, or found extra. A connection that sends nothing waits under
// its own handshake timer, at most MaxUnidentified of them at once, and never keeps a real
// partner out.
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
// failed) are shown after the current event is done, one box at a time (WarningQueue).
// Questions and warnings that answer a click (the hang-up question, a wrong address) are
// shown at once.
//
// With the extension "resume1" a link that drops during a session is held instead, for
// holdTime(), and taken up again over new connections (resume.cpp tells how). A partner that
// speaks only the original protocol ends the session at once, as ever.
#pragma once

#include "engine/linkport.h"
#include "engine/partnerlink.h"
#include "linksession.h"
#include "linkview.h"
#include "listener.h"
#include "outgoingconnection.h"
#include "protocol/record.h"
#include "protocol/records.h"
#include "warningqueue.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace tabla {

class PeerConnection;

// What the link asks of the windows: message boxes, the control window's fields, the
// address book, focus and enabled states. Every method has a harmless default, so a test
// overrides only what it looks at (and answers questions).
class LinkUi
{
public:
    virtual ~LinkUi() = default;

    // A modal warning with an OK button, in the windows' words (ui/linktexts.h). The link
    // calls it only from a click handler, at start-up, or from the event loop after the event
    // that caused it; never twice nested.
    virtual void warn(const LinkNotice & /*notice*/) { }
    // A modal warning with Yes and No; true for Yes.
    virtual bool ask(LinkQuestion /*question*/) { return false; }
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

class Connection : public QObject, public PartnerLink
{
    Q_OBJECT
public:
    static constexpr int DefaultPort = 40000;
    static constexpr int LowestPort = 20000;
    static constexpr int HighestPort = 60000;
    static constexpr int TwoOnCompShift = 5000;
    static constexpr const char *InstanceName = Listener::InstanceName;
    // At most this much of this copy's records may wait to be written on the outgoing
    // connection; a partner that reads nothing any more is taken for a lost link past it.
    static constexpr qint64 DefaultWriteLimit = 1024 * 1024;
    // An incoming connection that has sent no record, or whose session has not started, this
    // long after it was accepted is closed.
    static constexpr int DefaultHandshakeTimeoutMs = 10000;
    // TCP keepalive on both connections: a partner whose computer vanished is found after
    // about KeepAliveIdle + KeepAliveProbes * KeepAliveInterval seconds (30 s).
    static constexpr int KeepAliveIdleSeconds = 10;
    static constexpr int KeepAliveIntervalSeconds = 5;
    static constexpr int KeepAliveProbes = 4;
    // The same bound on written records that go unacknowledged (TCP_USER_TIMEOUT), in ms.
    static constexpr int DefaultDeadLinkMs = 30000;
    // The session's clocks, told where they are kept: the one-connection fall-back
    // (LinkSession), the hold of a dropped session and the attempts to reach its partner
    // again (SessionHold).
    static constexpr int DefaultConnectBackTimeoutMs = LinkSession::DefaultConnectBackTimeoutMs;
    static constexpr int AnnouncementWaitMs = LinkSession::AnnouncementWaitMs;
    static constexpr int DefaultHoldTimeMs = SessionHold::DefaultHoldTimeMs;
    static constexpr int FirstRetryMs = SessionHold::FirstRetryMs;
    static constexpr int MaxRetryMs = SessionHold::MaxRetryMs;
    static constexpr int AttemptTimeoutMs = SessionHold::AttemptTimeoutMs;
    // At most this many connections that have sent nothing yet wait for their first record;
    // the oldest of them is closed when one more comes.
    static constexpr int MaxUnidentified = 4;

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
    void setHoldTime(int ms) { m_session.hold().setHoldTime(ms); }
    int holdTime() const { return m_session.hold().holdTime(); }
    // The session waits for its partner to come back.
    bool holding() const { return m_session.holding(); }
    // The pulse of a session that agreed on it (its beat interval and silence limit).
    Heartbeat &heartbeat() { return m_session.heartbeat(); }
    // What lasts for the session: how far it has come to its end, its route, its hold.
    const LinkSession &session() const { return m_session; }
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
    // The single-instance lock, kept for the life of this Connection (Listener).
    bool takeInstanceLock(const QString &lockDirectory = QString())
    {
        return m_listener.takeInstanceLock(lockDirectory);
    }
    static QString instanceLockDirectory() { return Listener::instanceLockDirectory(); }
    // The game window's start-up: the single-instance check, the initiator flag cleared,
    // listenPort from the command line, both ports.
    void start(const QStringList &arguments);
    // The same with an explicit port and instance flag (tests, two copies in one process).
    void start(int listenPort, bool secondInstance);
    // The control window's start-up: listen on all local addresses (IPv4 and IPv6) unless this
    // is a second copy. The view tells the truth: the port listened on, or none when nothing
    // listens (a second copy, or a port that cannot be listened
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
    void sendRecord(const Record &record) override;
    // Tick: close the extra incoming connection(s) waiting to be closed.
    void closeNewestIncoming() override;
    // Tick: tear the session down (EndSession). The link-lost warning, unless the local
    // player hung up, follows once the tick has returned.
    void endSession() override;
    // A session started: an earlier hang-up and tear-down are forgotten.
    void sessionStarted() override;
    // The handshake's partner goes into the address book under the remote address of the
    // open outgoing connection.
    void rememberPartner(const QString &name) override;

    // A session that needs no connection (a game against the computer in this program)
    // runs or ended. While it runs, every incoming connection is extra: never read, never
    // answered by a connection back, closed on the next tick; the running session is not
    // ended for it.
    void setLocalSession(bool running)
    {
        m_partnerPlace = running ? PartnerPlace::InThisProgram : PartnerPlace::OverTheLink;
    }
    bool localSession() const { return m_partnerPlace == PartnerPlace::InThisProgram; }

    // State, for the windows and tests ---------------------------------------------------
    const LinkView &view() const { return m_view; }
    int listenPort() const { return m_listenPort; }
    bool secondInstance() const { return m_listener.instance() == Listener::Instance::Second; }
    // The local player ended the link; the session end shows no warning.
    bool localHangUp() const { return m_session.hungUp(); }
    // The session has been torn down; later disconnect notifications are ignored.
    bool linkClosed() const { return m_session.closed(); }
    // Incoming connections that identified themselves as the partner's since the last end of a
    // session (by their first record); extra ones and silent ones are not counted.
    int incomingCount() const { return m_incomingCount; }
    // A warning waits to be shown or is being shown.
    bool warningPending() const { return m_warnings.pending(); }
    int serverPort() const { return m_serverPort; }
    int clientPort() const { return m_clientPort; }
    bool isListening() const;
    bool gameSocketOpen() const { return m_outgoing.isOpen(); }
    bool gameSocketActive() const; // open or being opened, or the one connection carries
                                   // this copy's records
    // This copy's records and the partner's travel on one connection: the initiator's.
    bool oneConnection() const { return twoWay() || m_sharedIncoming; }
    int incomingConnections() const { return int(m_incoming.size()); }
    // The index-th open incoming connection in accept order.
    QTcpSocket *incomingSocket(int index) const;
    QTcpSocket *gameSocket() const { return m_outgoing.socket(); }
    QTcpServer *serverSocket() const { return m_listener.server(); }

Q_SIGNALS:
    // Something the control window shows changed (port, switch, connect button).
    void linkChanged();
    // A complete record from the partner, just before the engine handles it.
    void recordReceived(const tabla::Record &record);

private:
    void onGameSocketConnected();
    void onGameSocketDisconnected();
    void onGameSocketError(QAbstractSocket::SocketError error);
    void onClientConnected();
    void onClientReadyRead(PeerConnection *client);
    void onClientDisconnected(PeerConnection *client);
    void onClientError(PeerConnection *client, QAbstractSocket::SocketError error);
    void onHandshakeTimeout(PeerConnection *client);
    // Nothing at all came from the partner for the heartbeat's silence limit: what that
    // means for the session is decided here, in one place.
    void onPartnerSilent();
    void sendBeat();
    // Every connection of the ended session is closed, so none outlives it.
    void closeSessionConnections(bool includingExtra);
    // The outgoing connection or the partner's incoming one is open.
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
    bool partnerOffersOneConnection() const { return LinkSession::offersOneConnection(m_held); }
    PeerConnection *initiatorConnection() const;
    void fallBackToOneConnection();
    QTcpSocket *writeSocket() const;
    // The switch on the initiator's connection, which carries this copy's records from now on.
    void writeOnIncoming(PeerConnection *client);
    void closeSharedIncoming();
    void setReachNote(ReachNote note);

    void connectTo(const QHostAddress &address);
    bool isOwnOutgoing(const QTcpSocket *incoming) const;
    void refuseSelfConnection(PeerConnection *client);
    void showPort();
    void closeGameSocket();
    void listenOn(int port);
    void linkLost();
    void dispatch(PeerConnection *client, const Record &record);
    // The first record of an unidentified connection: it makes it the partner's or extra.
    void identify(PeerConnection *client, const Record &first);
    void dropOldestUnidentified();
    // An incoming connection that is nobody's, or not the session's, goes.
    void dropIncoming(PeerConnection *client);
    // Every incoming connection that has not said who it is yet goes: the session has its
    // partner.
    void refuseUnidentified();
    // client is the partner's connection of the session from now on.
    void takeAsPartner(PeerConnection *client);
    // A connection back to where client came from, when it can be reached.
    void connectBackTo(const PeerConnection *client);
    void releaseHeld();
    void changed();
    void remove(PeerConnection *client);

    // A dropped link held for the partner (resume.cpp).
    void setUpHold();
    void hangUpHeld();
    void beginHold();
    void decideHold();
    void holdAttemptLost();
    void dropPartnerConnections();
    void stopHold();
    void retryConnect();
    void scheduleRetry();
    void takeComer(PeerConnection *client, const Record &first);
    void takeRestartedPartner(PeerConnection *client, const Record &handshake);
    void resumeOverOneConnection(PeerConnection *client);
    // The partner's incoming connection, the first in accept order; null when none is open.
    PeerConnection *partnerIncoming() const;
    bool partnerIncomingOpen() const { return partnerIncoming() != nullptr; }
    void finishHoldIfConnected();
    void sayFarewell();

    LinkPort &m_game;
    LinkUi *m_ui;
    LinkUi m_defaultUi;
    Listener m_listener;
    // This copy's outgoing connection (GameSocket): its socket, its state and its input.
    OutgoingConnection m_outgoing;
    std::vector<PeerConnection *> m_incoming; // accept order, open ones only
    std::vector<Record> m_held; // partner records waiting for GameSocket to open
    PeerConnection *m_heldFrom = nullptr;
    PeerConnection *m_dispatching = nullptr;
    LinkView m_view;
    WarningQueue m_warnings;
    int m_listenPort = DefaultPort; // the base port of both sockets, fixed at start
    int m_incomingCount = 0;
    int m_serverPort = DefaultPort;
    int m_clientPort = DefaultPort;
    bool connecting() const { return m_outgoing.connecting(); }
    void stopConnecting() { m_outgoing.stopConnecting(); }
    // Where the partner of a running session is: across the link, or in this program (the
    // computer), when every incoming connection is extra (see setLocalSession).
    enum class PartnerPlace : quint8 { OverTheLink, InThisProgram };
    PartnerPlace m_partnerPlace = PartnerPlace::OverTheLink;
    // This copy closes connections itself, so their ends are no news: a hang-up or the
    // session's end closes them (Ending: the close is not the partner leaving, the session
    // ends rather than being held), or a hold clears away what is left of the link or of an
    // attempt to take it up again (Clearing: the closes say nothing at all). A Clearing inside
    // an Ending (the player hangs up a held session) is restored to Ending afterwards.
    enum class OwnClose : quint8 { None, Ending, Clearing };
    OwnClose m_ownClose = OwnClose::None;
    template <typename Close> void closeOwn(OwnClose kind, Close &&close)
    {
        const OwnClose outer = m_ownClose;
        m_ownClose = kind;
        close();
        m_ownClose = outer;
    }
    qint64 m_writeLimit = DefaultWriteLimit;
    int m_handshakeTimeoutMs = DefaultHandshakeTimeoutMs;

    // One connection both ways. The partner's side: the initiator's connection, which now
    // carries this copy's records too.
    PeerConnection *m_sharedIncoming = nullptr;
    // The initiator's side: the partner's switch made its outgoing connection carry both ways.
    bool twoWay() const { return m_outgoing.twoWay(); }
    int m_connectBackTimeoutMs = DefaultConnectBackTimeoutMs;
    int m_deadLinkMs = DefaultDeadLinkMs;
    // The initiator's wait for the partner's connection back, from the moment its own
    // connection opened until a session starts. A partner that refuses the connection (it is
    // busy) closes it on its next tick; one that keeps it for longer and then closes it
    // without a session tried to connect back and could not (noConnectionBack).
    QElapsedTimer m_awaitingConnectionBack;
    static constexpr int RefusalWithinMs = 1000;
    bool noConnectionBack() const;
    // What lasts for one session: its end state, its route (one connection or two), its
    // partner's addresses, the hold of a dropped link and the pulse.
    LinkSession m_session;
};

} // namespace tabla
