// Moves: the game makes a move when it is made (the local player's) or taken from the queue
// (the partner's); the animation that follows only shows it, and the checker pictures change
// rows on its step 10. Without animation the picture follows at once.
#include "engine.h"

#include <algorithm>

namespace tabla {

void Engine::applyAnnouncedPartnerMoves(size_t count)
{
    showMadeMove();
    count = std::min(count, m_eventQueue.size());
    for (size_t i = 0; i < count; ++i) {
        const PartnerEvent &event = m_eventQueue[i];
        if (event.kind == PartnerEventKind::Move)
            moveAtOnce(model::mirrorRow(m_game.mode(), event.from),
                model::mirrorRow(m_game.mode(), event.to), false);
    }
}

void Engine::restoreMove(int from, int to, bool mine)
{
    m_animation.moveFrom = from;
    m_animation.moveTo = to;
    m_animation.moveIsMine = mine;
    setUpByHand();
}

bool Engine::makeMove(int from, int to, bool mine)
{
    if (!isValidRow(from) || !isValidRow(to) || from == to)
        return false;
    const bool moved = mine ? m_game.moveMine(from, to) : m_game.movePartner(from, to);
    if (moved)
        m_history.notePosition(position());
    return moved;
}

void Engine::moveAtOnce(int from, int to, bool mine)
{
    if (makeMove(from, to, mine)) {
        movePicture(from, to, mine);
        host().beep();
    }
}

void Engine::showMadeMove()
{
    if (!m_animation.pictureBehind)
        return;
    m_animation.pictureBehind = false;
    movePicture(m_animation.moveFrom, m_animation.moveTo, m_animation.moveIsMine);
    host().beep();
}

// Moves -------------------------------------------------------------------------------------------

void Engine::startMyMove()
{
    if (!m_hintMoves.empty()) {
        m_hintMoves.clear();
        layoutHintMarks();
    }
    m_animation.moveFrom = m_pointer.clickedRow;
    m_animation.moveTo = model::targetRow(m_pointer.clickedRow, m_dice.selectedValue);
    m_dice.moveUsesLeft = m_dice.leftSelected;
    m_dice.moveUsesRight = m_dice.rightSelected;
    m_animation.moveStep = 0;
    m_animation.moveAnimating = true;
    m_animation.moveIsMine = true;
    if (m_animated)
        switchTimer(true);
    // The partner hears of the move when its animation starts, and the game makes it now;
    // the animation only shows it.
    sendMove();
    m_animation.pictureBehind = makeMove(m_animation.moveFrom, m_animation.moveTo, true);
    m_moveFollowUp = bookMove();
    if (!m_animated) {
        showMadeMove();
        m_animation.moveAnimating = false;
        releaseMove(m_moveFollowUp);
    }
}

void Engine::startPartnerMove(int from, int to)
{
    m_animation.moveFrom = model::mirrorRow(m_game.mode(), from);
    m_animation.moveTo = model::mirrorRow(m_game.mode(), to);
    selectDie(SelectMode::PartnerMove);
    // The game takes the move now; the animation only shows it.
    m_animation.pictureBehind = makeMove(m_animation.moveFrom, m_animation.moveTo, false);
    m_animation.moveIsMine = false;
    m_animation.moveStep = 0;
    m_animation.moveAnimating = true;
    if (!m_animated) {
        showMadeMove();
        m_animation.moveAnimating = false;
        if (turnState() != TurnState::FinishDouble)
            hidePhantomDie();
        partnerMoveShown();
        return;
    }
    switchTimer(true);
}

void Engine::movePicture(int from, int to, bool mine)
{
    // The pictures follow the game's move. A hit takes the only checker of the destination
    // (slot 1) to the bar; in Tapa the arriving checker pins it instead.
    const int bottom = m_board[to].slot(1);
    const bool hit = mine ? isPartners(bottom) : isMine(bottom);
    if (m_game.mode() != GameMode::Tapa && hit && model::isPoint(to)) {
        const int bar = mine ? PartnerBar : MyBar;
        m_board[bar].slot(checkerCount(bar) + 1) = quint8(bottom);
        m_board[to].slot(1) = 0;
        layoutRow(to);
        layoutRow(bar);
    }
    const int fromSlot = checkerCount(from);
    const int toSlot = checkerCount(to) + 1;
    if (fromSlot == 0 || toSlot > SlotCount)
        return;
    m_board[to].slot(toSlot) = m_board[from].slot(fromSlot);
    m_board[from].slot(fromSlot) = 0;
    layoutRow(from);
    layoutRow(to);
    updatePipLabel();
}

} // namespace tabla
