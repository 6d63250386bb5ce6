// A link that dropped during a session, held for the partner to come back (extension
// "resume1"; the game's side is engine/resume.cpp).
//
// When a partner connection of a session that can resume drops, every other connection of
// the session is closed too, so that both copies start again from nothing: the initiator
// connects again (backing off from FirstRetryMs to MaxRetryMs), its resume request goes out
// first on the new connection, the partner checks it and connects back, and its own request
// goes out on that. A session that ran over the initiator's one connection comes back over its
// new one: the partner writes the switch "u" there instead of connecting back, then its own
// request. Connections that come in meanwhile are read, not answered: the first
// record decides whether one is the partner (taken), anyone else (refused like an extra
// connection), a partner whose program no longer holds the session (the session ends with
// the game's warning) or the partner's program started again and calling with a new handshake
// (the session ends with the same warning, and the new connection starts the next session). When
// the hold runs out, or the player hangs up, the session ends as a lost link ends it.
#include "address.h"
#include "connection.h"
#include "connectioninternal.h"
#include "protocol/extension.h"

#include <algorithm>

namespace tabla {

void Connection::setUpHold()
{
    connect(&m_session.hold(), &SessionHold::decisionDue, this, &Connection::decideHold);
    connect(&m_session.hold(), &SessionHold::expired, this, [this] {
        // The partner did not come back in time: the session ends with the link-lost warning.
        stopHold();
        m_game.requestSessionEnd();
    });
    connect(&m_session.hold(), &SessionHold::retryDue, this, &Connection::retryConnect);
    connect(&m_session.hold(), &SessionHold::attemptTimedOut, this, [this] {
        if (!holding() || gameSocketOpen() || !connecting())
            return;
        m_outgoing.abort();
        scheduleRetry();
    });
}

void Connection::beginHold()
{
    m_session.beginHold(m_game.isInitiator());
    dropPartnerConnections();
    m_incomingCount = 0;
    // The player may still give up: the button ends the held session.
    m_view.button = LinkView::Button::Disconnect;
    m_view.connectEnabled = true;
    changed();
}

void Connection::dropPartnerConnections()
{
    // Closes whatever is left of the session's link (or of an attempt to take it up again)
    // without taking the closes for the partner leaving once more.
    closeOwn(OwnClose::Clearing, [this] {
        m_session.hold().stopAttempt();
        if (gameSocketActive())
            closeGameSocket();
        const std::vector<PeerConnection *> open = m_incoming;
        for (PeerConnection *client : open) {
            if (client->isExtra())
                continue;
            client->abort();
            remove(client);
        }
        m_held.clear();
        m_heldFrom = nullptr;
    });
}

void Connection::holdAttemptLost()
{
    // A connection of an attempt closed before both were open: start again from nothing.
    dropPartnerConnections();
    m_game.holdSession();
    scheduleRetry();
    changed();
}

void Connection::stopHold()
{
    if (!m_session.hold().stop())
        return;
    // Those who came while the session was held and have not been read yet came for it.
    const std::vector<PeerConnection *> open = m_incoming;
    for (PeerConnection *client : open) {
        if (client->isUnidentified()) {
            client->abort();
            remove(client);
        }
    }
}

void Connection::hangUpHeld()
{
    if (!m_ui->ask(LinkQuestion::HangUp))
        return;
    if (!holding())
        return; // the session ended or came back while the question was open
    stopHold();
    closeOwn(OwnClose::Ending, [this] { dropPartnerConnections(); });
    m_session.hangUp();
    m_game.requestSessionEnd();
    m_view.button = LinkView::Button::Connect;
    m_view.connectEnabled = true;
    changed();
}

void Connection::scheduleRetry()
{
    m_session.retryLater(m_game.isInitiator());
}

void Connection::retryConnect()
{
    if (!holding() || gameSocketActive())
        return;
    connectTo(m_session.partnerAddress());
    m_session.hold().startAttempt();
}

void Connection::takeComer(PeerConnection *client, const Record &first)
{
    // client is null for the initiator's own connection, switched to both ways by the partner.
    const bool fromPartnerHost = client && client->comesFrom(m_session.partnerHost());
    switch (m_game.checkComer(first, fromPartnerHost)) {
    case LinkPort::Comer::Stranger:
        if (client)
            dropIncoming(client);
        else
            closeGameSocket(); // this attempt is lost; the next one follows
        return;
    case LinkPort::Comer::SessionOver:
        // The game has asked for the session end, with its warning.
        stopHold();
        return;
    case LinkPort::Comer::Restarted:
        takeRestartedPartner(client, first);
        return;
    case LinkPort::Comer::Partner:
        break;
    }
    if (!client) {
        finishHoldIfConnected();
        return;
    }
    takeAsPartner(client);
    // Anyone else who is waiting is not the partner.
    refuseUnidentified();
    if (!gameSocketActive() && m_session.overOneConnection() && m_game.offersOneConnection()) {
        // The session ran over the initiator's connection: it comes back over its new one.
        resumeOverOneConnection(client);
        return;
    }
    if (!gameSocketActive()) {
        // The other copy got through first: connect back to where it came from.
        connectBackTo(client);
        m_session.hold().startAttempt();
        return;
    }
    finishHoldIfConnected();
}

void Connection::takeRestartedPartner(PeerConnection *client, const Record &handshake)
{
    if (!client) {
        // A handshake cannot come on this copy's own connection: nothing to start from it.
        closeGameSocket();
        return;
    }
    // The held session ends now, with the game's warning, rather than on the next tick: the
    // new connection is kept out of the tear-down and then starts the next session as any
    // initiator's connection does.
    m_incoming.erase(std::remove(m_incoming.begin(), m_incoming.end(), client), m_incoming.end());
    endSession();
    m_incoming.push_back(client);
    takeAsPartner(client);
    // Anyone else who waited to be read belongs to no session.
    refuseUnidentified();
    if (!m_game.isInitiator())
        connectBackTo(client);
    // The handshake waits for the connection back like any initiator's; what the partner sent
    // after it is read on as usual.
    dispatch(client, handshake);
}

void Connection::resumeOverOneConnection(PeerConnection *client)
{
    // The switch goes first, then this copy's resume request, its replay and its digest.
    writeOnIncoming(client);
    m_session.reopen();
    m_game.showLinkOpen(true);
    m_game.resumeLinkOpened();
    finishHoldIfConnected();
}

void Connection::finishHoldIfConnected()
{
    // Two connections again, or the one connection: the initiator's, which the partner writes
    // on as well.
    const bool connected = (m_sharedIncoming && partnerIncomingOpen())
        || (gameSocketOpen() && (twoWay() || partnerIncomingOpen()));
    if (!holding() || !connected)
        return;
    // Both connections are back; the game finishes the resume over them.
    m_session.hold().stop();
    m_incomingCount = 1;
    m_view.button = LinkView::Button::Disconnect;
    m_view.connectEnabled = true;
    changed();
}

void Connection::sayFarewell()
{
    // The socket this copy writes on: its outgoing connection, or the initiator's connection
    // when one connection carries both directions.
    QTcpSocket *const socket = writeSocket();
    if (!socket)
        return;
    const Record farewell = m_game.farewellRecord();
    if (farewell.command.isEmpty())
        return;
    socket->write(encodeRecord(farewell));
    socket->flush();
}

} // namespace tabla
