/*
 * Moves a session between its states and routes, and starts or stops the clocks that belong to
 * them. A clock that runs out changes no state here: it only emits a signal, and the owner calls
 * back with the next step. The route outlives a dropped link, because mayReconnect reads it to
 * decide which side dials again.
 */
#include "linksession.h"

#include "protocol/extension.h"
#include "protocol/resume.h"

#include <algorithm>

namespace tabla {

LinkSession::LinkSession(QObject *parent)
    : QObject(parent)
{
    for (QTimer *timer : { &m_connectBackTimer, &m_announcementTimer, &m_twoWayHandshakeTimer })
        timer->setSingleShot(true);
    connect(&m_connectBackTimer, &QTimer::timeout, this, &LinkSession::connectBackTimedOut);
    connect(&m_announcementTimer, &QTimer::timeout, this, &LinkSession::announcementWaitOver);
    connect(&m_twoWayHandshakeTimer, &QTimer::timeout, this, &LinkSession::twoWayHandshakeTimedOut);
}

void LinkSession::reopen()
{
    // A hang-up stays in place, so close() can still report it; only started() clears both.
    if (m_state == State::Closed)
        m_state = State::Open;
}

void LinkSession::forgetHangUp()
{
    if (m_state == State::HungUp)
        m_state = State::Open;
}

bool LinkSession::close()
{
    // Read before the state is overwritten; a second close() in a row returns false.
    const bool wasHungUp = hungUp();
    m_state = State::Closed;
    return wasHungUp;
}

void LinkSession::newConnect(bool keepRoute)
{
    // This drops a pending AwaitingAnnouncement even with keepRoute, so only OneConnection can be
    // carried over.
    resetFallBack();
    if (!keepRoute)
        m_route = Route::TwoConnections;
}

void LinkSession::awaitAnnouncement()
{
    m_route = Route::AwaitingAnnouncement;
    m_announcementTimer.start(AnnouncementWaitMs);
}

void LinkSession::giveUpOneConnection()
{
    if (m_route == Route::AwaitingAnnouncement)
        m_route = Route::TwoConnections;
}

void LinkSession::useOneConnection()
{
    m_route = Route::OneConnection;
    // The two-way handshake clock is left running, since it limits the wait for a session on this
    // route.
    m_connectBackTimer.stop();
    m_announcementTimer.stop();
}

void LinkSession::answerOnInitiatorConnection(const QHostAddress &initiatorHost)
{
    setPartnerHost(initiatorHost);
    m_heartbeat.start();
    useOneConnection();
    reopen();
}

void LinkSession::resetFallBack()
{
    giveUpOneConnection();
    m_connectBackTimer.stop();
    m_announcementTimer.stop();
    m_twoWayHandshakeTimer.stop();
}

bool LinkSession::offersOneConnection(const std::vector<Record> &first)
{
    // One matching record is enough. A resume record that fails to parse counts as ResumeUnknown,
    // hence as no offer.
    return std::any_of(first.begin(), first.end(), [](const Record &record) {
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

void LinkSession::forget()
{
    if (m_route == Route::OneConnection)
        m_route = Route::TwoConnections;
    m_partnerAddress.clear();
    m_partnerHost.clear();
}

bool LinkSession::mayReconnect(bool initiator) const
{
    if (m_partnerAddress.isNull())
        return false;
    // Over one connection the initiator gets true and the partner false; on the other routes both
    // get true.
    return initiator || m_route != Route::OneConnection;
}

void LinkSession::beginHold(bool initiator)
{
    m_hold.begin(mayReconnect(initiator));
    m_heartbeat.stop();
}

void LinkSession::retryLater(bool initiator)
{
    if (mayReconnect(initiator))
        m_hold.scheduleRetry();
}

} // namespace tabla
