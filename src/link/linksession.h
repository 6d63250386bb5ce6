// What lasts for one session over the link, whatever connections carry it: how far it has come
// to its end, the way its records travel (two connections, or the initiator's one), where its
// partner is, the hold of a dropped link with its clocks (SessionHold) and the pulse
// (Heartbeat). It touches no socket: the Connection owns the sockets, tells the session what
// happened to them and asks it what follows; the session's signals say when a clock ran out.
#pragma once

#include "heartbeat.h"
#include "protocol/record.h"
#include "sessionhold.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <vector>

namespace tabla {

class LinkSession : public QObject
{
    Q_OBJECT
public:
    // A connection back that has had no answer this long is given up for the initiator's own
    // connection, when both copies speak the one-connection feature.
    static constexpr int DefaultConnectBackTimeoutMs = 4000;
    // A connection back that failed before the initiator's announcement arrived waits at most
    // this long for it (the initiator sends it right after its handshake); without it the
    // connection back has failed as it always did.
    static constexpr int AnnouncementWaitMs = 1000;

    // How far the session has come to its end, as the link sees it.
    enum class State : quint8 {
        Open, // nothing has been torn down since the link last opened: a session may run
        HungUp, // the local player ended it; its end shows no warning
        Closed, // torn down; later disconnect notifications are ignored until a link opens
    };

    // The way this session's records travel.
    enum class Route : quint8 {
        TwoConnections, // each copy writes on its own outgoing connection
        // The partner's side: the connection back failed before the initiator's announcement
        // was read; the one connection is used if it offers the feature in time.
        AwaitingAnnouncement,
        // Both directions on the initiator's connection; a held session that ran so comes back
        // the same way.
        OneConnection,
    };

    explicit LinkSession(QObject *parent = nullptr);

    // The end ------------------------------------------------------------------------------
    State state() const { return m_state; }
    bool closed() const { return m_state == State::Closed; }
    bool hungUp() const { return m_state == State::HungUp; }
    // A link of the session opened (or a session started): a torn-down session is behind.
    void reopen();
    // The local player ended the session.
    void hangUp() { m_state = State::HungUp; }
    // A hang-up that had nothing to tear down is forgotten.
    void forgetHangUp();
    // A session started: an earlier hang-up and tear-down are both behind.
    void started() { m_state = State::Open; }
    // The session was torn down; true when the local player had hung up.
    bool close();

    // The route -----------------------------------------------------------------------------
    Route route() const { return m_route; }
    bool overOneConnection() const { return m_route == Route::OneConnection; }
    bool awaitingAnnouncement() const { return m_route == Route::AwaitingAnnouncement; }
    // A new connect starts: the fall-back clocks stop and a failed connection back is
    // forgotten; unless a held session is taken up again, it starts over two connections.
    void newConnect(bool keepRoute);
    // A connection back was started: connectBackTimedOut after ms unless it opens first.
    void startConnectBack(int ms) { m_connectBackTimer.start(ms); }
    void stopConnectBack() { m_connectBackTimer.stop(); }
    // The connection back failed before the initiator's announcement: announcementWaitOver
    // after AnnouncementWaitMs unless the choice is made first.
    void awaitAnnouncement();
    // No announcement came in time: the connection back failed as it always did.
    void giveUpOneConnection();
    // Both directions now travel on the initiator's connection.
    void useOneConnection();
    // The partner's side gave up its connection back: the initiator's connection, from
    // initiatorHost, carries both directions, the pulse starts on it and the session is open.
    void answerOnInitiatorConnection(const QHostAddress &initiatorHost);
    // The initiator took the switch: the one connection must bring a session within ms
    // (twoWayHandshakeTimedOut), like an accepted connection.
    void startTwoWayHandshake(int ms) { m_twoWayHandshakeTimer.start(ms); }
    // The clocks of the fall-back stop; a failed connection back is forgotten.
    void resetFallBack();
    // Whether the records the initiator sent first (its handshake, its announcement or its
    // resume request) say that it can take this copy's records on its own connection.
    static bool offersOneConnection(const std::vector<Record> &first);

    // The partner ----------------------------------------------------------------------------
    // Where this copy's outgoing connection of the session went: where the partner listens.
    QHostAddress partnerAddress() const { return m_partnerAddress; }
    // The partner's computer in this session, however it connected.
    QHostAddress partnerHost() const { return m_partnerHost; }
    void setPartner(const QHostAddress &listening)
    {
        m_partnerAddress = listening;
        m_partnerHost = listening;
    }
    void setPartnerHost(const QHostAddress &host) { m_partnerHost = host; }
    // The session is over: its partner and its route are forgotten.
    void forget();

    // Whether this copy connects again to a held session's partner. Both copies connect again
    // to where the partner listened: whichever gets through first is answered with a connection
    // back. A partner that never reached the initiator's port (the session ran over one
    // connection) waits to be reached.
    bool mayReconnect(bool initiator) const;

    // The hold and the pulse ------------------------------------------------------------------
    // The link dropped and the session is held: the attempts to reach the partner again start
    // when this copy may reconnect, and the pulse stops while nothing connects the copies (it
    // starts again with the new connection).
    void beginHold(bool initiator);
    // An attempt to reach the held session's partner failed: the next follows later, when this
    // copy may reconnect at all.
    void retryLater(bool initiator);
    SessionHold &hold() { return m_hold; }
    const SessionHold &hold() const { return m_hold; }
    bool holding() const { return m_hold.holding(); }
    Heartbeat &heartbeat() { return m_heartbeat; }

Q_SIGNALS:
    void connectBackTimedOut();
    void announcementWaitOver();
    void twoWayHandshakeTimedOut();

private:
    State m_state = State::Open;
    Route m_route = Route::TwoConnections;
    QHostAddress m_partnerAddress;
    QHostAddress m_partnerHost;
    QTimer m_connectBackTimer;
    QTimer m_announcementTimer;
    QTimer m_twoWayHandshakeTimer;
    SessionHold m_hold;
    Heartbeat m_heartbeat;
};

} // namespace tabla
