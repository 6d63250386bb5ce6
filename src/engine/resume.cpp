// The engine's side of a dropped link taken up again (extension "resume1", records in
// protocol/resume.h). While the link is down the session is held: the game, the score and
// the turn stay, the board takes no throw or move, and whatever the game sends is only
// numbered and kept. When both copies are connected again, each tells the other how many of
// its records it received and sent, sends again what the other missed, and once the other's
// whole replay has arrived the two compare the position they have reached.
#include "protocol/resume.h"

#include "engine.h"

#include <QDebug>
#include <QRandomGenerator>

namespace tabla {

const QString Engine::HoldHint = QStringLiteral("Връзката прекъсна — изчаквам партньора");
const QString Engine::PartnerRestartedText = QStringLiteral(
    "Програмата на партньора е била стартирана отново и прекъснатата игра не може да продължи.");
const QString Engine::ResumeTooLateText = QStringLiteral(
    "Партньорът е пропуснал твърде много от играта; прекъснатата игра не може да продължи.");
const QString Engine::ResumeDriftText
    = QStringLiteral("Позициите на двете програми се разминаха; играта е прекъсната.");

namespace {

QByteArray newToken()
{
    QByteArray token(protocol::TokenSize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(
        reinterpret_cast<quint32 *>(token.data()), protocol::TokenSize / int(sizeof(quint32)));
    return token;
}

} // namespace

void Engine::sendLinkRecord(const Record &record)
{
    m_history.noteSent(record);
    m_host->sendRecord(record);
}

void Engine::startResumeNumbering(bool own)
{
    if (!m_offeredFeatures.has(protocol::Feature::Resume))
        return;
    if (own)
        m_resume.startSending();
    else
        m_resume.startReceiving();
}

void Engine::agreeResume()
{
    if (!m_agreedFeatures.has(protocol::Feature::Resume))
        return;
    m_resume.setOwnToken(newToken());
    sendLinkRecord(protocol::resumeTokenRecord(m_resume.ownToken()));
}

bool Engine::canHoldSession() const
{
    return m_sessionActive && m_link.partnerFault.isEmpty()
        && m_agreedFeatures.has(protocol::Feature::Resume) && !m_resume.partnerQuit
        && !m_resume.ownToken().isEmpty() && !m_resume.partnerToken().isEmpty();
}

bool Engine::holdSession()
{
    if (!canHoldSession())
        return false;
    if (!m_resume.locked()) {
        m_resume.savedHint = m_view.hintText;
        // Set directly: showHint keeps a hint for later while the session is held.
        m_animation.hintTick = 0;
        m_view.hintText = HoldHint;
        m_view.hintColor = QColor(Qt::red);
        m_animation.hintBlinking = true;
        switchTimer(true);
    }
    // A new attempt: what an earlier one exchanged no longer counts.
    m_resume.setStage(ResumeLog::Stage::Held);
    m_resume.requestSent = false;
    m_resume.partnerReceived.reset();
    m_resume.partnerSent.reset();
    m_resume.digestSent = false;
    changed();
    return true;
}

void Engine::resumeLinkOpened()
{
    if (m_resume.stage() != ResumeLog::Stage::Held)
        return;
    sendLinkRecord(protocol::resumeRequestRecord(
        m_resume.receivedCount(), m_resume.sentCount(), m_resume.partnerToken()));
    m_resume.requestSent = true;
    m_resume.requestedUpTo = m_resume.sentCount();
    replayIfReady();
}

LinkPort::Comer Engine::checkComer(const Record &first, bool fromPartnerHost)
{
    if (m_resume.stage() != ResumeLog::Stage::Held)
        return Comer::Stranger;
    if (const std::optional<protocol::RecordValue> record = protocol::parse(first)) {
        // A handshake under the held partner's name from the partner's computer: the
        // partner's program was started again and its player connects anew. The game it held
        // is gone from its memory, so this one cannot go on either; the player is told why,
        // and the new session may begin.
        const auto *handshake = std::get_if<protocol::Handshake>(&*record);
        if (handshake && fromPartnerHost && !m_partnerName.isEmpty()
            && handshake->name == m_partnerName) {
            refusePartner(PartnerRestartedText);
            return Comer::Restarted;
        }
        return Comer::Stranger;
    }
    const std::optional<protocol::ResumeRecord> parsed = protocol::parseResume(first);
    if (!parsed)
        return Comer::Stranger;
    if (std::holds_alternative<protocol::ResumeUnknown>(*parsed)) {
        // The partner's program answers, but without the game: it was started again.
        refusePartner(PartnerRestartedText);
        return Comer::SessionOver;
    }
    const auto *request = std::get_if<protocol::ResumeRequest>(&*parsed);
    // The token is this copy's own: only the partner of this session has seen it.
    if (!request || request->token != m_resume.ownToken())
        return Comer::Stranger;
    if (!m_resume.after(request->received)) {
        refusePartner(ResumeTooLateText);
        return Comer::SessionOver;
    }
    m_resume.partnerReceived = request->received;
    m_resume.partnerSent = request->sent;
    replayIfReady();
    return Comer::Partner;
}

void Engine::replayIfReady()
{
    if (m_resume.stage() != ResumeLog::Stage::Held || !m_resume.requestSent
        || !m_resume.partnerReceived)
        return;
    // Checked when the request came; the log only grows since.
    const std::optional<std::vector<Record>> missed = m_resume.after(*m_resume.partnerReceived);
    if (missed) {
        for (const Record &record : *missed)
            sendLinkRecord(record);
    }
    m_resume.setStage(ResumeLog::Stage::Replayed);
    sendResumeDigestWhenComplete();
}

void Engine::sendResumeDigestWhenComplete()
{
    if (m_resume.stage() != ResumeLog::Stage::Replayed || m_resume.digestSent)
        return;
    // The partner's replay ends at the count its request gave: only then does this copy's
    // position hold every move the partner made.
    if (m_resume.partnerSent && m_resume.receivedCount() < *m_resume.partnerSent)
        return;
    protocol::ResumeDigest digest { m_resume.sentCount(), m_resume.receivedCount(), std::nullopt };
    if (m_referee.tracking())
        digest.hash = m_referee.position().mirrored().hash();
    sendLinkRecord(protocol::resumeDigestRecord(digest));
    m_resume.digestSent = true;
}

void Engine::takeResumeDigest(const protocol::ResumeDigest &digest)
{
    // The partner's digest follows its whole replay on the stream, so this copy's own is due
    // by now.
    sendResumeDigestWhenComplete();
    bool compare = true;
    if (m_resume.partnerSent) {
        // The partner sent it after everything it sent before (all arrived now) and after at
        // least the records this copy's request counted; later records of this copy, sent while
        // the board is locked, hold no move. Counts outside that say that records went missing.
        const bool complete = digest.sent == m_resume.receivedCount()
            && digest.received >= m_resume.requestedUpTo && digest.received <= m_resume.sentCount();
        if (!complete) {
            qWarning().noquote() << "The copies' record counts disagree after the link was resumed:"
                                 << "partner sent" << digest.sent << "received" << digest.received
                                 << "| this copy sent" << m_resume.sentCount() << "received"
                                 << m_resume.receivedCount();
            refusePartner(ResumeDriftText);
            return;
        }
    } else {
        // The earlier form sent its digest right after its own replay: the positions are the
        // same game only when each side had everything the other sent; records that crossed
        // the digest on the wire leave the comparison to the turn's own digest.
        compare
            = digest.sent == m_resume.receivedCount() && digest.received == m_resume.sentCount();
    }
    if (compare && digest.hash && m_referee.tracking()) {
        const quint64 mine = m_referee.position().hash();
        if (mine != *digest.hash) {
            qWarning().noquote() << "The copies disagree after the link was resumed; this copy:"
                                 << m_referee.position().toText();
            refusePartner(ResumeDriftText);
            return;
        }
    }
    resumeDone();
}

void Engine::takeResumeRecord(const Record &record)
{
    if (!m_offeredFeatures.has(protocol::Feature::Resume))
        return; // a copy that does not offer the feature ignores its records
    const std::optional<protocol::ResumeRecord> parsed = protocol::parseResume(record);
    if (!parsed)
        return;
    if (const auto *token = std::get_if<protocol::ResumeToken>(&*parsed)) {
        if (m_agreedFeatures.has(protocol::Feature::Resume) && m_resume.partnerToken().isEmpty())
            m_resume.setPartnerToken(token->token);
    } else if (std::holds_alternative<protocol::ResumeRequest>(*parsed)) {
        // A request on a link of its own: this copy holds no session to resume.
        if (!m_sessionActive)
            sendLinkRecord(protocol::resumeUnknownRecord());
    } else if (const auto *digest = std::get_if<protocol::ResumeDigest>(&*parsed)) {
        if (m_resume.stage() == ResumeLog::Stage::Replayed)
            takeResumeDigest(*digest);
    } else if (std::holds_alternative<protocol::ResumeQuit>(*parsed)) {
        m_resume.partnerQuit = true;
    }
}

void Engine::resumeDone()
{
    m_resume.setStage(ResumeLog::Stage::Live);
    const QString hint = m_resume.savedHint;
    m_resume.savedHint.clear();
    if (hint.isEmpty())
        clearHint();
    else
        showHint(hint);
    changed();
}

Record Engine::farewellRecord() const
{
    if (!m_sessionActive || !m_agreedFeatures.has(protocol::Feature::Resume))
        return {};
    return protocol::resumeQuitRecord();
}

} // namespace tabla
