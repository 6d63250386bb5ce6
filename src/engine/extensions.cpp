// The engine's side of the negotiated protocol extensions (records in protocol/extension.h):
// the announcement, the shared dice of every throw, the digest that keeps the two copies
// in step, and chat and names in UTF-8. With no feature offered (the default) none of this
// sends or takes anything.
#include "engine.h"

#include <QDebug>

namespace tabla {

namespace {

QString diceWarning(FairDice::Fault fault)
{
    switch (fault) {
    case FairDice::Fault::BadCommitment:
        return QStringLiteral(
            "Програмата на партньора разкри зарове, които не отговарят на обещаните.");
    case FairDice::Fault::Replayed:
        return QStringLiteral("Програмата на партньора изпрати повторно зарове от старо хвърляне.");
    case FairDice::Fault::MissingReveal:
        return QStringLiteral("Програмата на партньора хвърли зарове, без да ги разкрие.");
    case FairDice::Fault::WrongDice:
        return QStringLiteral("Програмата на партньора обяви зарове, различни от разкритите.");
    case FairDice::Fault::Malformed:
        return QStringLiteral("Програмата на партньора изпрати повреден запис за заровете.");
    case FairDice::Fault::OutOfOrder:
    case FairDice::Fault::None:
        break;
    }
    return QStringLiteral("Програмата на партньора наруши реда на хвърлянето на заровете.");
}

std::array<quint8, 8> scoreFields(const model::Score &score)
{
    return { score.myWeeks, score.partnerWeeks, score.myMars, score.partnerMars, score.myWeekPoints,
        score.partnerWeekPoints, score.myWeekMars, score.partnerWeekMars };
}

model::Score scoreOfFields(const std::array<quint8, 8> &f)
{
    model::Score score;
    score.myWeeks = f[0];
    score.partnerWeeks = f[1];
    score.myMars = f[2];
    score.partnerMars = f[3];
    score.myWeekPoints = f[4];
    score.partnerWeekPoints = f[5];
    score.myWeekMars = f[6];
    score.partnerWeekMars = f[7];
    return score;
}

QString scoreText(const std::array<quint8, 8> &fields)
{
    QStringList parts;
    for (quint8 value : fields)
        parts << QString::number(value);
    return parts.join(QLatin1Char(','));
}

} // namespace

void Engine::resetExtensions()
{
    m_agreedFeatures = {};
    m_featuresAnnounced = false;
    m_negotiationSettled = false;
    m_fairDice.stop();
    m_throwAwaited = false;
    dropPressedThrow();
    m_partnerDigests.clear();
    m_partnerDigestScore.reset();
    m_resume.reset();
    m_wideNameTaken = false;
    m_replacedLettersShown = false;
}

void Engine::announceFeatures()
{
    if (m_offeredFeatures.isEmpty())
        return;
    m_featuresAnnounced = true;
    sendRecord(protocol::announcementRecord(m_offeredFeatures));
    startResumeNumbering(true);
}

bool Engine::takeExtensionRecord(const Record &record)
{
    if (!protocol::isExtensionRecord(record))
        return false;
    // A copy that offers nothing is an original one: it ignores these letters.
    if (m_offeredFeatures.isEmpty())
        return true;
    const std::optional<protocol::ExtensionRecord> parsed = protocol::parseExtension(record);
    if (!parsed) {
        // A damaged record of an agreed feature: its check cannot be made.
        const char letter = record.command.at(0);
        if (letter == 'z' && m_agreedFeatures.has(protocol::Feature::Dice))
            refuseDice(FairDice::Fault::Malformed);
        else if (letter == 'd' && m_agreedFeatures.has(protocol::Feature::Digest))
            refusePartner(
                QStringLiteral("Програмата на партньора изпрати повреден запис за позицията."));
        return true;
    }
    if (const auto *announcement = std::get_if<protocol::Announcement>(&*parsed)) {
        takeAnnouncement(*announcement);
        return true;
    }
    const bool dice = m_agreedFeatures.has(protocol::Feature::Dice) && m_fairDice.running();
    if (const auto *commit = std::get_if<protocol::DiceCommit>(&*parsed)) {
        if (dice) {
            if (const FairDice::Fault fault = m_fairDice.takeCommit(*commit);
                fault != FairDice::Fault::None)
                refuseDice(fault);
        }
    } else if (const auto *request = std::get_if<protocol::DiceRequest>(&*parsed)) {
        if (dice) {
            Record reply;
            const FairDice::Fault fault = m_fairDice.takeRequest(*request, reply);
            if (fault != FairDice::Fault::None)
                refuseDice(fault);
            else
                sendRecord(reply);
        }
    } else if (const auto *contribution = std::get_if<protocol::DiceContribution>(&*parsed)) {
        if (dice)
            takeDiceContribution(*contribution);
    } else if (const auto *reveal = std::get_if<protocol::DiceReveal>(&*parsed)) {
        if (dice) {
            if (const FairDice::Fault fault = m_fairDice.takeReveal(*reveal);
                fault != FairDice::Fault::None)
                refuseDice(fault);
        }
    } else if (const auto *digest = std::get_if<protocol::Digest>(&*parsed)) {
        // Compared when the partner's turn has been played back up to this point.
        if (m_agreedFeatures.has(protocol::Feature::Digest)
            && m_eventQueue.size() < MaxQueuedEvents) {
            m_partnerDigests.push_back(*digest);
            PartnerEvent event;
            event.kind = PartnerEventKind::Digest;
            pushEvent(event);
            m_eventsPending = true;
            switchTimer(true);
        }
    } else if (const auto *chat = std::get_if<protocol::WideChat>(&*parsed)) {
        // Shown at any time, as a chat line of the original records is.
        if (m_agreedFeatures.has(protocol::Feature::Utf8))
            host().showPartnerLine(chat->line);
    } else if (const auto *name = std::get_if<protocol::WideName>(&*parsed)) {
        takeWideName(*name);
    }
    return true;
}

void Engine::takeAnnouncement(const protocol::Announcement &announcement)
{
    // An announcement that comes after the partner has already played without one is not
    // taken: this copy has settled on the original protocol, and the partner's first
    // records were judged by it.
    if (m_negotiationSettled)
        return;
    m_negotiationSettled = true;
    startResumeNumbering(false);
    // The other copy answers only an announcement it has seen; the initiator has sent its own.
    if (!m_featuresAnnounced) {
        if (m_link.initiator)
            return;
        announceFeatures();
    }
    m_agreedFeatures = m_offeredFeatures & announcement.features;
    if (m_agreedFeatures.has(protocol::Feature::Dice))
        sendRecord(m_fairDice.start());
    agreeResume();
    sendWideName();
    releaseHeldThrow();
}

void Engine::settleWithoutAnnouncement()
{
    if (m_negotiationSettled || m_offeredFeatures.isEmpty())
        return;
    m_negotiationSettled = true;
    sendWideName();
    releaseHeldThrow();
}

void Engine::noteOwnRecord(const Record &record)
{
    if (m_negotiationSettled || m_link.initiator || !m_sessionActive || record.command.isEmpty())
        return;
    // The initiator announced before its handshake's answer could reach it, so only the other
    // copy can still settle by what it sends itself: a game record of its own before the
    // initiator's announcement came (a resignation; its throw settles in beginSharedThrow).
    const char letter = record.command.at(0);
    if (letter != 'a' && letter != 'c' && !protocol::isExtensionRecord(record))
        settleWithoutAnnouncement();
}

void Engine::releaseHeldThrow()
{
    if (!m_throwAwaited || m_fairDice.throwPending())
        return;
    if (m_agreedFeatures.has(protocol::Feature::Dice) && m_fairDice.running()) {
        // This copy's commitment went out just before: the request follows it.
        sendRecord(m_fairDice.requestThrow());
        return;
    }
    // No shared dice in this session: the throw takes this copy's own dice.
    m_throwAwaited = false;
    const bool rolling = m_animation.diceRolling && m_animation.rollIsMine;
    if (!rolling)
        return;
    if (phase() != TurnPhase::Throw && phase() != TurnPhase::OpeningThrow) {
        m_animation.diceRolling = false; // the game ended under the throw: it shows no dice
        return;
    }
    const int first = m_rollDie();
    const int second = m_rollDie();
    completeThrow(first, second, false);
    if (m_animation.rollOverdue)
        landRoll();
}

void Engine::sendWideName()
{
    // The name as the handshake carried it (its Text, cut to the field).
    const QString name = host().myName();
    if (fromWire(toWire(name).left(TextCapacity)) == name)
        return;
    if (m_agreedFeatures.has(protocol::Feature::Utf8))
        sendRecord(protocol::wideNameRecord(name));
    else
        noteReplacedLetters(name);
}

void Engine::takeWideName(const protocol::WideName &name)
{
    // One name per session, while it runs: the partner's copy sends it once, right after the
    // features are agreed.
    if (!m_agreedFeatures.has(protocol::Feature::Utf8) || !m_sessionActive || m_wideNameTaken)
        return;
    m_wideNameTaken = true;
    showPartnerName(name.name);
}

void Engine::noteReplacedLetters(const QString &text)
{
    if (m_replacedLettersShown)
        return;
    const QList<protocol::Replacement> replaced = protocol::replacedLetters(text);
    if (replaced.isEmpty())
        return;
    m_replacedLettersShown = true;
    host().showReplacedLetters(replaced);
}

bool Engine::heartbeatAgreed() const
{
    // The beats themselves carry nothing for the game: the link notes that something arrived.
    return m_sessionActive && m_agreedFeatures.has(protocol::Feature::Beat);
}

void Engine::refuseDice(FairDice::Fault fault)
{
    refusePartner(diceWarning(fault));
}

void Engine::takeDiceContribution(const protocol::DiceContribution &contribution)
{
    const FairDice::OwnThrow own = m_fairDice.takeContribution(contribution);
    if (own.fault != FairDice::Fault::None) {
        refuseDice(own.fault);
        return;
    }
    // The secret is revealed even when the throw no longer counts (the game ended while it
    // waited), so the numbering of the throws stays in step.
    for (const Record &record : own.records)
        sendRecord(record);
    const bool stillThrowing = m_throwAwaited && m_animation.diceRolling && m_animation.rollIsMine
        && (phase() == TurnPhase::Throw || phase() == TurnPhase::OpeningThrow);
    m_throwAwaited = false;
    if (!stillThrowing && m_throwPressed && turnState() == TurnState::Throw
        && !m_animation.diceRolling) {
        // The button pressed on the die is still down: the dice wait for it to come up.
        m_pressedDice = std::make_pair(own.first, own.second);
        return;
    }
    m_throwPressed = false;
    if (stillThrowing) {
        completeThrow(own.first, own.second, false);
        // The roll has had its ten ticks already: the dice land now, so the round trip costs
        // only the time by which it outlasted the roll, not the rest of a tick as well.
        if (m_animation.rollOverdue && m_animation.diceRolling)
            landRoll();
    } else if (m_animation.diceRolling && m_animation.rollIsMine)
        m_animation.diceRolling = false; // the game ended under the throw: it shows no dice
}

bool Engine::beginSharedThrow()
{
    if (!m_offeredFeatures.has(protocol::Feature::Dice))
        return false;
    if (!m_negotiationSettled) {
        if (!m_link.initiator) {
            // The initiator's announcement has not come: this copy will not answer one that
            // comes after its throw, and the initiator takes the throw record with no
            // announcement before it for none. The throw takes this copy's own dice.
            settleWithoutAnnouncement();
            return false;
        }
        // The partner may still agree to shared dice (it answers this copy's announcement
        // before any game record of its own): the throw rolls and waits until its
        // announcement comes, or its first game record shows that none will
        // (releaseHeldThrow). Ordinary dice now would be a throw that the partner, once it
        // has agreed, must refuse.
        m_throwAwaited = true;
        return true;
    }
    if (!m_agreedFeatures.has(protocol::Feature::Dice) || !m_fairDice.running())
        return false;
    // A request whose answer has not come yet (its throw was overtaken by the end of the game)
    // serves this throw: its dice are still unknown to both copies.
    m_throwAwaited = true;
    if (!m_fairDice.throwPending())
        sendRecord(m_fairDice.requestThrow());
    return true;
}

bool Engine::admitPartnerThrow(const protocol::Throw &thrown)
{
    if (!m_agreedFeatures.has(protocol::Feature::Dice))
        return true;
    // Every throw of a session with shared dice comes out of the exchange, the first opening
    // throw too: an honest partner does not throw before it knows whether the dice are
    // shared, and it knows that before it has sent any throw. A throw without a reveal
    // before it is refused (checkThrow: MissingReveal).
    const FairDice::Fault fault = m_fairDice.checkThrow(thrown.left, thrown.right);
    if (fault == FairDice::Fault::None)
        return true;
    refuseDice(fault);
    return false;
}

void Engine::pressDie()
{
    if (turnState() != TurnState::Throw || throwAwaited() || m_throwPressed)
        return;
    if (!m_negotiationSettled || !m_agreedFeatures.has(protocol::Feature::Dice)
        || !m_fairDice.running())
        return;
    m_throwPressed = true;
    // A request still unanswered from a throw the end of a game overtook serves this one.
    if (!m_fairDice.throwPending())
        sendRecord(m_fairDice.requestThrow());
}

void Engine::releaseDie()
{
    if (m_throwPressed && turnState() == TurnState::Throw)
        throwDice();
    changed();
}

void Engine::dropPressedThrow()
{
    m_throwPressed = false;
    m_pressedDice.reset();
}

void Engine::sendDigest()
{
    if (!m_agreedFeatures.has(protocol::Feature::Digest))
        return;
    protocol::Digest digest;
    const model::Position theirs = position().mirrored();
    digest.hash = theirs.hash();
    digest.positionText = theirs.toText().toLatin1();
    digest.score = scoreFields(m_game.score().swapped());
    sendRecord(protocol::digestRecord(digest));
}

void Engine::countGameForPartnerDigest(bool won, bool mars)
{
    if (!m_partnerDigestScore)
        return;
    if (won)
        m_partnerDigestScore->addWin(mars);
    else
        m_partnerDigestScore->addLoss(mars);
}

bool Engine::checkPartnerDigest()
{
    if (m_partnerDigests.empty())
        return true;
    const protocol::Digest digest = m_partnerDigests.front();
    m_partnerDigests.pop_front();
    const model::Position &pos = position();
    const quint64 mine = pos.hash();
    // The score goes on counting from one session to the next, also with another partner, so
    // the two copies' scores may differ from the start of a session on. The first digest of
    // the session says where the partner's score stands; from there on it must count this
    // session's games as this copy does (notePartnerDigestScore).
    if (!m_partnerDigestScore)
        m_partnerDigestScore = scoreOfFields(digest.score);
    const std::array<quint8, 8> score = scoreFields(*m_partnerDigestScore);
    if (mine == digest.hash && score == digest.score)
        return true;
    qWarning().noquote()
        << "The partner's copy and this one disagree after the partner's turn. Partner:"
        << QString::fromLatin1(digest.positionText) << "score" << scoreText(digest.score)
        << "| this copy:" << pos.toText() << "score" << scoreText(score);
    refusePartner(QStringLiteral("Позициите на двете програми се разминаха; играта е прекъсната."));
    return false;
}

} // namespace tabla
