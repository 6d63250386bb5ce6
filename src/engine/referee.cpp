// The referee of the partner's records (see referee.h). The rules come from the game model:
// canMove and isPlayable judge a move and a die on the partner's view of the position, and
// afterStage says how a stage of a double ends, exactly as the turn flow ends the local
// player's stages.
#include "referee.h"

#include "engine.h"
#include "model/rules.h"

#include <array>

namespace tabla {

using model::DoubleRole;
using model::DoubleStage;
using model::GameMode;
using model::PlayEnd;
using model::Position;
using model::Side;
using model::TurnStep;

namespace {

struct FaultText
{
    PartnerFault fault;
    const char *name;
    const char16_t *warning;
};

// Every warning in one place, in the tone of the program's other warnings.
constexpr std::array<FaultText, 12> FaultTexts = { {
    { PartnerFault::OpeningThrowTwice, "second opening throw in one round",
        u"Програмата на партньора хвърли за начало повече от веднъж." },
    { PartnerFault::ThrowOutOfTurn, "throw out of turn",
        u"Програмата на партньора хвърли зарове, когато не е неин ред." },
    { PartnerFault::MoveOutOfTurn, "move out of turn",
        u"Програмата на партньора премести пул, когато не е неин ред." },
    { PartnerFault::MoveBeforeThrow, "move before the throw",
        u"Програмата на партньора премести пул, преди да хвърли заровете." },
    { PartnerFault::DieNotThrown, "die not thrown",
        u"Програмата на партньора изигра зар, който не е хвърлила." },
    { PartnerFault::DieUsedTwice, "die played again",
        u"Програмата на партньора изигра зар повече пъти, отколкото правилата позволяват." },
    { PartnerFault::MoveAgainstRules, "move against the rules",
        u"Програмата на партньора премести пул, както правилата не позволяват." },
    { PartnerFault::PassWithPlayableDie, "turn passed with a playable die",
        u"Програмата на партньора предаде хода, без да изиграе зар, който може да се играе." },
    { PartnerFault::PassOutOfTurn, "turn passed out of turn",
        u"Програмата на партньора предаде хода, когато правилата не позволяват." },
    { PartnerFault::HandOverAgainstRules, "double handed over against the rules",
        u"Програмата на партньора предаде чифта, когато правилата не позволяват." },
    { PartnerFault::HandOverWrongCount, "double handed over with a wrong count",
        u"Програмата на партньора предаде чифта с грешен брой ходове." },
    { PartnerFault::NewGameWithoutWin, "next game without a win",
        u"Програмата на партньора започна нова игра, без да е спечелила." },
} };

const FaultText *faultText(PartnerFault fault)
{
    for (const FaultText &text : FaultTexts) {
        if (text.fault == fault)
            return &text;
    }
    return nullptr;
}

// The four flags of an "o" as the turn flow writes them before its last booking: the last
// move was the first of a pair (count even: both dice unused, one chosen) or the second (one
// die used, the other chosen).
bool handOverFlagsFit(const protocol::HandOver &h)
{
    if (h.count % 2 == 0)
        return !h.leftUsed && !h.rightUsed && h.leftSelected != h.rightSelected;
    return h.leftUsed != h.rightUsed && h.leftSelected == h.rightUsed
        && h.rightSelected == h.leftUsed;
}

} // namespace

QString partnerFaultWarning(PartnerFault fault)
{
    const FaultText *text = faultText(fault);
    return text ? QString::fromUtf16(text->warning) : QString();
}

const char *partnerFaultName(PartnerFault fault)
{
    const FaultText *text = faultText(fault);
    return text ? text->name : "none";
}

// Tracking ------------------------------------------------------------------------------------

void Referee::startSession(GameMode mode, const QByteArray &gameName, bool initiator)
{
    m_tracking = m_enabled;
    m_gameName = gameName;
    m_initiator = initiator;
    m_partnerView = Position::start(mode).mirrored();
    newGame(false);
    m_phase = TurnPhase::OpeningThrow;
    m_localOpening = m_partnerOpening = 0;
}

void Referee::restorePhase(TurnPhase phase)
{
    m_phase = phase;
    if (phase == TurnPhase::PartnerTurn)
        partnerToThrow();
}

void Referee::partnerToThrow()
{
    m_phase = TurnPhase::PartnerTurn;
    m_next = Next::Throw;
    m_role = DoubleRole::Thrower;
}

void Referee::setPosition(const Position &localView)
{
    m_partnerView = localView.mirrored();
}

void Referee::newGame(bool partnerThrows)
{
    // The winner of the last game throws first.
    if (partnerThrows)
        partnerToThrow();
    else
        m_phase = TurnPhase::Throw;
    m_partnerFirstTurn = true;
    m_double = false;
    m_gameOver = false;
    m_localResigned = false;
    m_partnerResigned = false;
    m_localMovedOn = false;
    m_localNextGameResigned = false;
}

void Referee::decide(Winner winner)
{
    m_gameOver = true;
    m_winner = winner;
    m_phase = winner == Winner::Local ? TurnPhase::Won : TurnPhase::Lost;
}

// The local player's records ----------------------------------------------------------------

void Referee::localThrow(bool opening, int left, int right)
{
    if (!m_tracking)
        return;
    if (opening && isOpening(m_phase)) {
        m_phase = TurnPhase::OpeningWait;
        m_localOpening = left + right;
        compareOpening();
        return;
    }
    if (!decided())
        m_phase = TurnPhase::Play;
}

void Referee::localMove(int from, int to, int /*die*/)
{
    if (!m_tracking)
        return;
    // The local player's move, in its own rows, is a partner's move in the partner's view.
    if (!m_partnerView.applyPartnerMove(from, to))
        return;
    if (m_partnerView.hasWon(Side::Partner) && !m_gameOver)
        decide(Winner::Local);
}

void Referee::localPassed()
{
    if (!m_tracking || decided())
        return;
    partnerToThrow();
}

void Referee::localHandedOver(const protocol::HandOver &handOver)
{
    if (!m_tracking || decided())
        return;
    // The partner's copy books the last move of the double from these values and goes on
    // from there: the rest of the stage, or the next double when the stage was complete.
    const int played = handOver.count + 1;
    m_phase = TurnPhase::PartnerTurn;
    m_double = true;
    m_role = DoubleRole::Finisher;
    m_stage = played >= 4 ? DoubleStage { handOver.value + 1, 4, false }
                          : DoubleStage { handOver.value, 4 - played, false };
    m_firstStageDie = handOver.value;
    m_stageMoves = 0;
    if (m_stage.die > 6) {
        partnerToThrow();
        return;
    }
    followDouble();
}

void Referee::localNewGame()
{
    if (!m_tracking)
        return;
    m_partnerView = Position::start(nextGameMode(m_gameName, m_partnerView.mode())).mirrored();
    const bool resigned = m_nextGameResigned;
    m_nextGameResigned = false;
    newGame(false);
    if (resigned) {
        // The partner gave this game up before it reached this copy.
        m_partnerResigned = true;
        decide(Winner::Local);
    }
}

void Referee::localResigned()
{
    if (!m_tracking)
        return;
    if (m_localMovedOn) {
        m_localNextGameResigned = true;
        return;
    }
    m_localResigned = true;
    m_gameOver = true;
    m_winner = Winner::Partner;
    // What the partner sent before it heard of the resignation is still checked against the
    // game it was sent in, so its turn stays as it is.
}

void Referee::localNextGameSetUp()
{
    if (m_tracking && m_gameOver && m_winner == Winner::Partner)
        m_localMovedOn = true;
}

// The partner's records -----------------------------------------------------------------------

PartnerFault Referee::take(const protocol::RecordValue &record)
{
    if (!m_tracking)
        return PartnerFault::None;
    if (const auto *thrown = std::get_if<protocol::Throw>(&record))
        return partnerThrow(thrown->opening, thrown->left, thrown->right);
    if (const auto *move = std::get_if<protocol::Move>(&record))
        return partnerMove(move->from, move->to, move->die);
    if (std::holds_alternative<protocol::TurnPassed>(record))
        return partnerPassed();
    if (const auto *handOver = std::get_if<protocol::HandOver>(&record))
        return partnerHandedOver(*handOver);
    if (std::holds_alternative<protocol::NewGame>(record))
        return partnerNewGame();
    if (std::holds_alternative<protocol::Resign>(record))
        return partnerResigned();
    return PartnerFault::None; // handshake and chat are no moves of the game
}

PartnerFault Referee::partnerThrow(bool opening, int left, int right)
{
    if (!m_tracking)
        return PartnerFault::None;
    if (opening) {
        if (!isOpening(m_phase))
            return PartnerFault::ThrowOutOfTurn;
        if (m_partnerOpening != 0)
            return PartnerFault::OpeningThrowTwice;
        m_partnerOpening = left + right;
        m_partnerOpeningLeft = left;
        m_partnerOpeningRight = right;
        compareOpening();
        return PartnerFault::None;
    }
    if (m_phase != TurnPhase::PartnerTurn || m_next != Next::Throw)
        return PartnerFault::ThrowOutOfTurn;
    startPartnerPlay(left, right);
    return PartnerFault::None;
}

void Referee::compareOpening()
{
    if (m_localOpening == 0 || m_partnerOpening == 0)
        return;
    if (m_localOpening > m_partnerOpening) {
        m_phase = TurnPhase::Play;
    } else if (m_localOpening < m_partnerOpening) {
        startPartnerPlay(m_partnerOpeningLeft, m_partnerOpeningRight);
    } else {
        // A tie: both throw again.
        m_phase = TurnPhase::OpeningThrow;
    }
    m_localOpening = m_partnerOpening = 0;
}

void Referee::startPartnerPlay(int left, int right)
{
    m_phase = TurnPhase::PartnerTurn;
    m_role = DoubleRole::Thrower;
    m_double = left == right;
    if (m_double) {
        m_stage = DoubleStage { left, 4, true };
        m_firstStageDie = left;
        m_stageMoves = 0;
        followDouble();
        return;
    }
    m_dice[0] = left;
    m_dice[1] = right;
    m_used[0] = m_used[1] = false;
    const bool playable
        = model::isPlayable(m_partnerView, left) || model::isPlayable(m_partnerView, right);
    m_next = playable ? Next::Move : Next::Pass;
}

void Referee::followDouble()
{
    const GameMode mode = m_partnerView.mode();
    if (m_stageMoves < m_stage.moves && model::isPlayable(m_partnerView, m_stage.die)) {
        m_next = Next::Move;
        return;
    }
    model::Play play;
    play.moveCount = quint8(m_stageMoves);
    play.end = m_stageMoves < m_stage.moves ? PlayEnd::Stuck : PlayEnd::Complete;
    const model::StageOutcome outcome
        = model::afterStage(mode, m_role, m_partnerFirstTurn, m_stage, play);
    switch (outcome.step) {
    case TurnStep::NextStage:
        // The turn flow writes a hand-over of a next double that cannot be played as the
        // last move of the stage before it.
        m_handOverValue = m_stage.die;
        m_handOverCount = m_stageMoves - 1;
        m_stage = outcome.stage;
        m_stageMoves = 0;
        if (model::isPlayable(m_partnerView, m_stage.die)) {
            m_next = Next::Move;
            return;
        }
        play.moveCount = 0;
        play.end = PlayEnd::Stuck;
        if (model::afterStage(mode, m_role, m_partnerFirstTurn, m_stage, play).step
            == TurnStep::HandOver) {
            m_next = Next::HandOver;
        } else {
            partnerToThrow();
        }
        return;
    case TurnStep::PassTurn:
        m_next = Next::Pass;
        return;
    case TurnStep::HandOver:
        m_handOverValue = m_stage.die;
        m_handOverCount = m_stageMoves - 1;
        m_next = Next::HandOver;
        return;
    case TurnStep::Throw:
        // The finisher is done with this copy's double and throws for its own turn.
        partnerToThrow();
        return;
    case TurnStep::GameWon:
        decide(Winner::Partner);
        return;
    }
}

PartnerFault Referee::partnerMove(int from, int to, int die)
{
    if (!m_tracking)
        return PartnerFault::None;
    if (m_phase != TurnPhase::PartnerTurn)
        return PartnerFault::MoveOutOfTurn;
    if (m_next == Next::Throw)
        return PartnerFault::MoveBeforeThrow;

    int index = -1;
    if (m_double) {
        if (die != m_stage.die) {
            // A die of an earlier stage of this double is played out already.
            const bool earlier = die >= m_firstStageDie && die < m_stage.die;
            return earlier ? PartnerFault::DieUsedTwice : PartnerFault::DieNotThrown;
        }
    } else {
        index = die == m_dice[0] ? 0 : die == m_dice[1] ? 1 : -1;
        if (index < 0)
            return PartnerFault::DieNotThrown;
        if (m_used[index])
            return PartnerFault::DieUsedTwice;
    }
    if (!model::canMove(m_partnerView, from, die) || model::targetRow(from, die) != to)
        return PartnerFault::MoveAgainstRules;
    if (m_next != Next::Move)
        return PartnerFault::DieUsedTwice; // the double is played out (a stuck one is not movable)

    m_partnerView.applyMove(from, die);
    if (m_partnerView.hasWon(Side::Mine)) {
        decide(Winner::Partner);
        return PartnerFault::None;
    }
    if (m_double) {
        ++m_stageMoves;
        followDouble();
    } else {
        m_used[index] = true;
        const bool playable = (!m_used[0] && model::isPlayable(m_partnerView, m_dice[0]))
            || (!m_used[1] && model::isPlayable(m_partnerView, m_dice[1]));
        m_next = playable ? Next::Move : Next::Pass;
    }
    return PartnerFault::None;
}

PartnerFault Referee::partnerPassed()
{
    if (!m_tracking)
        return PartnerFault::None;
    if (!partnerPlaying())
        return PartnerFault::PassOutOfTurn;
    if (m_next == Next::Move)
        return PartnerFault::PassWithPlayableDie;
    if (m_next != Next::Pass)
        return PartnerFault::PassOutOfTurn;
    m_phase = TurnPhase::Throw;
    m_partnerFirstTurn = false;
    return PartnerFault::None;
}

PartnerFault Referee::partnerHandedOver(const protocol::HandOver &handOver)
{
    if (!m_tracking)
        return PartnerFault::None;
    if (!partnerPlaying() || m_role != DoubleRole::Thrower || m_next != Next::HandOver)
        return PartnerFault::HandOverAgainstRules;
    if (handOver.value != m_handOverValue || handOver.count != m_handOverCount
        || !handOverFlagsFit(handOver))
        return PartnerFault::HandOverWrongCount;
    m_phase = TurnPhase::FinishDouble;
    m_partnerFirstTurn = false;
    return PartnerFault::None;
}

PartnerFault Referee::partnerNewGame()
{
    if (!m_tracking)
        return PartnerFault::None;
    if (!m_gameOver || m_winner != Winner::Partner)
        return PartnerFault::NewGameWithoutWin;
    m_partnerView = Position::start(nextGameMode(m_gameName, m_partnerView.mode())).mirrored();
    m_nextGameResigned = false;
    const bool resigned = m_localNextGameResigned;
    newGame(true);
    if (resigned) {
        // This copy gave the new game up before it began here; what the partner sends until
        // it hears of that is still checked against the new game.
        m_localResigned = true;
        m_gameOver = true;
        m_winner = Winner::Partner;
    }
    return PartnerFault::None;
}

PartnerFault Referee::partnerResigned()
{
    if (!m_tracking)
        return PartnerFault::None;
    if (!m_gameOver) {
        m_partnerResigned = true;
        decide(Winner::Local);
        return PartnerFault::None;
    }
    if (m_winner == Winner::Partner) {
        // Both resigned at once: the initiator's resignation stands on both copies. Or the
        // partner gave up right after bearing off its last checker, before its copy had
        // decided the game: the resignation decides it.
        const bool crossed = m_localResigned && !m_partnerResigned;
        m_partnerResigned = true;
        decide(crossed && m_initiator ? Winner::Partner : Winner::Local);
        return PartnerFault::None;
    }
    // The local player has won already. A first "t" gives up this game once more; a second
    // one can only give up the next game, which the partner's copy has set up already.
    if (m_partnerResigned)
        m_nextGameResigned = true;
    m_partnerResigned = true;
    return PartnerFault::None;
}

} // namespace tabla
