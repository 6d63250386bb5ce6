// Plays in: the pointer handlers of the game window and the clicks on the dice, and the plays
// that a click on the board and the computer partner both make (canPlay, play, throwIfDue).
#include "engine.h"

#include <cassert>

namespace tabla {

// Clicks on the dice
// -----------------------------------------------------------------------------------

void Engine::clickLeftDie()
{
    // The board takes nothing while the link is down: it would be sent into nothing.
    if (m_resume.locked())
        return;
    if ((turnState() == TurnState::Play || turnState() == TurnState::FinishDouble)
        && m_dice.leftPlayable)
        selectDie(SelectMode::Left);
    if (turnState() == TurnState::Throw)
        throwDice();
    changed();
}

void Engine::clickRightDie()
{
    // The board takes nothing while the link is down: it would be sent into nothing.
    if (m_resume.locked())
        return;
    if ((turnState() == TurnState::Play || turnState() == TurnState::FinishDouble)
        && m_dice.rightPlayable)
        selectDie(SelectMode::Right);
    if (turnState() == TurnState::Throw)
        throwDice();
    changed();
}

// Pointer handling of the game window
// -----------------------------------------------------------------

void Engine::movePointerOnBoard(int x, int y)
{
    m_pointer.pointerX = x;
    m_pointer.pointerY = y;
    m_pointer.rowUnderPointer = rowAt(x, y);
    if (m_dice.dieAttached) {
        // The carried die sits just above and left of the pointer.
        m_view.phantomDie.top = y - dieScaled(26);
        m_view.phantomDie.left = x - dieScaled(10);
        m_view.boardCursor = canMove(m_pointer.rowUnderPointer, m_dice.selectedValue)
            ? Cursor::Hand
            : Cursor::SizeAll;
    } else {
        m_view.boardCursor = Cursor::Default;
    }
    changed();
}

void Engine::movePointerOnChecker(int id, int x, int y)
{
    if (!isValidCheckerId(id))
        return;
    // The row comes from the checker, so a checker on a bar is a target too.
    m_pointer.rowUnderPointer = rowOfChecker(id);
    ImageState &image = m_view.checker[id];
    if (m_dice.dieAttached) {
        m_view.phantomDie.top = image.top + y - dieScaled(26);
        m_view.phantomDie.left = image.left + x - dieScaled(10);
        image.cursor = canMove(m_pointer.rowUnderPointer, m_dice.selectedValue) ? Cursor::Hand
                                                                                : Cursor::SizeAll;
    } else {
        image.cursor = Cursor::Default;
    }
    changed();
}

void Engine::movePointerOnDie(DieImage which)
{
    ImageState &die = dieImage(which);
    const bool active = turnState() == TurnState::Throw || turnState() == TurnState::Play
        || turnState() == TurnState::FinishDouble;
    die.cursor = active ? Cursor::Hand : Cursor::Default;
    if (m_dice.dieAttached) {
        // Over the carried die itself this lifts it further at every move.
        m_view.phantomDie.top = die.top - dieScaled(25);
        m_view.phantomDie.left = die.left;
    }
    changed();
}

void Engine::clickBoard()
{
    // The board takes nothing while the link is down: it would be sent into nothing.
    if (m_resume.locked())
        return;
    m_pointer.clickedRow = m_pointer.rowUnderPointer;
    // While a move is shown the tick takes any die off the pointer; a click that comes
    // before that tick must not start a second move over the first (already sent) one.
    const int row = m_pointer.clickedRow;
    const int die = m_dice.selectedValue;
    if (m_dice.dieAttached && !m_animation.moveAnimating && canMove(row, die)) {
        play(model::Move { quint8(row), quint8(model::targetRow(row, die)), quint8(die) });
        return;
    }
    changed();
}

bool Engine::canPlay(const model::Move &move) const
{
    if (!(turnState() == TurnState::Play || turnState() == TurnState::FinishDouble)
        || m_animation.moveAnimating || !canMove(move.from, move.die)
        || model::targetRow(move.from, move.die) != move.to)
        return false;
    return (m_dice.leftValue == move.die && m_dice.leftPlayable)
        || (m_dice.rightValue == move.die && m_dice.rightPlayable);
}

bool Engine::play(const model::Move &move)
{
    // The board takes nothing while the link is down: it would be sent into nothing.
    if (m_resume.locked())
        return false;
    assert(canPlay(move));
    if (!canPlay(move))
        return false;
    // The die of the move: the one on the pointer when it shows the move's value; otherwise
    // the left die of a double while it is playable, and the die showing the value of any
    // other throw.
    if (!m_dice.dieAttached || m_dice.selectedValue != move.die) {
        const bool left = m_dice.isDouble ? m_dice.leftPlayable
                                          : m_dice.leftValue == move.die && m_dice.leftPlayable;
        selectDie(left ? SelectMode::Left : SelectMode::Right);
    }
    m_pointer.clickedRow = move.from;
    hidePhantomDie();
    host().beep();
    startMyMove();
    changed();
    return true;
}

void Engine::throwIfDue()
{
    if (m_resume.locked())
        return;
    if (turnState() == TurnState::Throw)
        throwDice();
    changed();
}

void Engine::setAutoAttach(bool checked)
{
    m_autoAttachChecked = checked;
    m_dice.autoSelect = checked;
    changed();
}

} // namespace tabla
