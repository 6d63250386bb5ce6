#include "bot/driver.h"

#include <QStringList>
#include <cassert>

namespace tabla::bot {

namespace {

bool isMovingState(TurnState state)
{
    return state == TurnState::Play || state == TurnState::FinishDouble;
}

// No throw, move, end of game or shake is shown on this copy.
bool isStill(const Engine &e)
{
    const Animation &a = e.animation();
    return !a.diceRolling && !a.moveAnimating && !a.gameOverShowing && !a.shaking;
}

QString pointName(int row)
{
    if (row == model::MyBar)
        return QStringLiteral("бар");
    if (row == model::MyTray)
        return QStringLiteral("вън");
    return QString::number(row);
}

} // namespace

std::optional<ai::Task> taskFor(const Engine &e, bool justThrown)
{
    if (!e.sessionActive() || !isMovingState(e.turnState()) || !isStill(e))
        return std::nullopt;
    const DiceState &dice = e.dice();
    ai::Task task;
    task.position = e.position();
    task.role = e.turnState() == TurnState::FinishDouble ? model::DoubleRole::Finisher
                                                         : model::DoubleRole::Thrower;
    task.firstTurn = task.role == model::DoubleRole::Thrower && e.firstTurn();
    if (dice.isDouble) {
        // A double is booked in pairs: movesPlayed counts the moves of the running stage.
        const int left = 4 - int(dice.movesPlayed);
        if (left <= 0 || (dice.leftUsed && dice.rightUsed))
            return std::nullopt;
        task.die1 = task.die2 = dice.leftValue;
        task.moves = left;
        task.thrown
            = justThrown && task.role == model::DoubleRole::Thrower && dice.movesPlayed == 0;
        return task;
    }
    if (!dice.leftUsed && !dice.rightUsed) {
        task.die1 = dice.leftValue;
        task.die2 = dice.rightValue;
        task.moves = 2;
        task.thrown = justThrown;
        return task;
    }
    // One die of a throw is left: one move of its value, as a stage of one move.
    if (dice.leftUsed && dice.rightUsed)
        return std::nullopt;
    task.die1 = task.die2 = dice.leftUsed ? dice.rightValue : dice.leftValue;
    task.moves = 1;
    task.thrown = false;
    return task;
}

QString playText(const model::Play &play)
{
    if (play.moveCount == 0)
        return QStringLiteral("-");
    QStringList parts;
    for (const model::Move &move : play.moves())
        parts << pointName(move.from) + u'/' + pointName(move.to);
    return parts.join(u' ');
}

Driver::Driver(Engine &engine)
    : m_e(engine)
{ }

bool Driver::canAct() const
{
    // A held session waits for the partner: nothing can be played until it is back.
    if (!m_e.sessionActive() || m_e.sessionHeld() || !isStill(m_e) || m_e.link().disconnectPending
        || !m_e.link().partnerFault.isEmpty())
        return false;
    const TurnState state = m_e.turnState();
    return state == TurnState::Throw || isMovingState(state);
}

bool Driver::wantsToAct() const
{
    return canAct() && !m_awaitingPlay;
}

void Driver::reset()
{
    m_awaitingPlay = false;
    m_justThrown = false;
    m_moves.clear();
    m_lockedThrows = 0;
}

Driver::Action Driver::act()
{
    if (!wantsToAct())
        return Action::None;

    if (m_e.turnState() == TurnState::Throw) {
        m_moves.clear();
        if (m_lockedThrows >= LockedThrowsBeforeResigning && m_e.view().resignEnabled) {
            m_lockedThrows = 0;
            m_e.resign();
            return Action::Resigned;
        }
        const bool opening = m_e.firstThrowPhase();
        m_e.throwIfDue();
        m_justThrown = true;
        if (!opening)
            m_lockedThrows = m_e.turnState() == TurnState::Play ? 0 : m_lockedThrows + 1;
        return Action::Threw;
    }

    if (!m_moves.empty())
        return makeMove();

    const std::optional<ai::Task> task = taskFor(m_e, m_justThrown);
    m_justThrown = false;
    if (!task)
        return Action::None;
    m_task = *task;
    m_awaitingPlay = true;
    return Action::NeedPlay;
}

void Driver::takePlay(const model::Play &play)
{
    if (!m_awaitingPlay)
        return;
    m_awaitingPlay = false;
    m_moves.assign(play.moves().begin(), play.moves().end());
}

Driver::Action Driver::makeMove()
{
    const model::Move move = m_moves.front();
    m_moves.pop_front();
    // The player chose the play from this copy's own position and dice: a move the game
    // refuses is a fault of the player or of the driver.
    if (!m_e.canPlay(move)) {
        const DiceState &dice = m_e.dice();
        fault(QStringLiteral("the move %1/%2 with %3 was not taken (dice %4-%5)")
                  .arg(move.from)
                  .arg(move.to)
                  .arg(move.die)
                  .arg(dice.leftValue)
                  .arg(dice.rightValue));
        assert(false && "the computer's play was refused");
        m_moves.clear();
        return Action::None;
    }
    if (!m_e.play(move)) {
        m_moves.clear(); // the link is down; the play is chosen again once it is back
        return Action::None;
    }
    return Action::Moved;
}

void Driver::fault(const QString &why)
{
    ++m_faults;
    m_lastFault = why;
}

} // namespace tabla::bot
