// Dice and turn flow: the session start, throws, the opening throws, choosing a die,
// starting and applying moves, the bookkeeping after each local move (with the doubles
// rules of the four games), handing the turn or the rest of a double to the partner, the
// partner's events, and the pointer handlers of the game window.
//
// Doubles: in Tabla and Tapa a double is four moves of its value. In Gulbara and Chelebi a
// double is followed by every higher double up to 6-6, four moves each; a player who gets
// stuck hands the rest to the partner ("o"), and a partner who gets stuck too throws. A
// double of a player's first turn of a game is played as in Tabla. A double is booked as
// two pairs of moves: after each pair both dice are released again.
#include "engine.h"
#include "partnermoves.h"

#include <algorithm>

namespace tabla {

namespace {

bool isGulbaraLike(GameMode mode)
{
    return mode == GameMode::Gulbara || mode == GameMode::Chelebi;
}

// Repaints one die with its value, active when it may be chosen.
void repaintDie(Engine &e, bool left)
{
    if (left)
        e.drawDie(e.view.dieLeft, e.leftValue, e.leftPlayable);
    else
        e.drawDie(e.view.dieRight, e.rightValue, e.rightPlayable);
}

} // namespace

bool partnerMoveFits(const Engine &e, int from, int to)
{
    if (!isValidRow(from) || !isPartners(e.topChecker(from)))
        return false;
    if (to == from)
        return false;
    if (to == PartnerTray)
        return e.checkerCount(to) < SlotCount;
    if (to < 1 || to > 24)
        return false;
    const int count = e.checkerCount(to);
    if (count == 0 || isPartners(e.topChecker(to)))
        return count < SlotCount; // empty, or the partner's own point
    // Local checkers on top: only a lone one, hit (or pinned in Tapa); never in Gulbara.
    return e.gameMode != GameMode::Gulbara && count == 1;
}

void applyAnnouncedPartnerMoves(Engine &e, size_t count)
{
    if (e.moveAnimating && !e.moveIsMine && e.moveStep < 10) {
        e.applyMove();
        e.moveStep = 10;
    }
    count = std::min(count, e.eventQueue.size());
    for (size_t i = 0; i < count; ++i) {
        const PartnerEvent &event = e.eventQueue[i];
        if (event.kind != PartnerEventKind::Move)
            continue;
        const int from = e.mapPartnerFrom(event.value1);
        const int to = e.mapPartnerTo(event.value2);
        if (!partnerMoveFits(e, from, to))
            continue;
        e.moveFrom = from;
        e.moveTo = to;
        e.moveIsMine = false;
        e.applyMove();
    }
}

// Session start ------------------------------------------------------------------------------

void Engine::startSession()
{
    // Anything still animated from an earlier session must not reach the new board.
    discardAnimations();
    sessionActive = true;
    view.resignCaption = QStringLiteral("Отказвам се с марс");
    host().setChatEnabled(true);
    clearEvents();

    // Both dice stand on the local half showing a 6.
    const int W = boardWidth;
    const int H = boardHeight;
    view.dieLeft.left = (W / 4) * 3 - 22;
    view.dieRight.left = view.dieLeft.left + 22;
    view.dieLeft.top = H / 2 - 8;
    view.dieRight.top = H / 2 - 8;
    view.dieLeft.visible = true;
    view.dieRight.visible = true;
    drawDie(view.dieLeft, 6, true);
    drawDie(view.dieRight, 6, true);

    hidePhantomDie();
    host().sessionStarted();
    // A close reported before this session began (a failed attempt, an earlier connection)
    // is not this session's: left pending, it would end the new session on its first tick.
    link.disconnectPending = false;
    autoSelect = autoAttachChecked;

    m_turn.sessionStarted();
    firstTurn = true;
    readyForEvent = true;
    m_end.nextGame = NextGameRecord::NotYet;

    createCheckers();
    setupBoard();
    showHint(QStringLiteral("Хвърляй"));
    changed();
}

void Engine::restoreTurnState(TurnState state)
{
    m_turn.restore(phaseOf(state, firstThrowPhase()));
}

void Engine::restoreOpening(bool opening)
{
    m_turn.restore(phaseOf(turnState(), opening));
}

// Throws ----------------------------------------------------------------------------------------

void Engine::throwDice()
{
    // The local throw flies in from the lower right corner.
    leftDieX = rightDieX = boardWidth - boardMargin - 100;
    leftDieY = rightDieY = boardHeight - boardMargin;
    leftDirX = leftDirY = rightDirX = rightDirY = -1;

    leftValue = rollDie();
    rightValue = rollDie();
    if (rightValue > leftValue)
        std::swap(leftValue, rightValue);

    const bool opening = m_turn.phase() == TurnPhase::OpeningThrow;
    if (opening)
        myFirstThrown = true;
    sendThrow(opening);

    isDouble = leftValue == rightValue;
    leftUsed = rightUsed = false;
    leftSelected = rightSelected = false;
    leftPlayable = isPlayable(leftValue);
    rightPlayable = isPlayable(rightValue);

    m_turn.thrown(leftPlayable || rightPlayable);
    if (m_turn.phase() != TurnPhase::Play) {
        if (opening) {
            showHint(QStringLiteral("Почакай!"));
        } else {
            passTurn();
            showHint(QStringLiteral("Геле-той играе!"));
        }
    }

    movesPlayed = 0;
    rollTick = 0;
    rollIsMine = true;
    diceRolling = true;
    switchTimer(true);
}

void Engine::compareFirstThrows()
{
    view.readyColor = ReadyColor::Yellow;
    const int mine = leftValue + rightValue;
    const int partners = partnerLeft + partnerRight;
    m_turn.openingCompared(mine, partners);
    if (mine > partners) {
        // The local player plays the dice of the opening throw.
        if (autoSelect)
            selectDie(SelectMode::Left);
        showHint(QStringLiteral("Играй"));
        view.resignEnabled = true;
    } else if (mine < partners) {
        showHint(QStringLiteral("Той играе"));
        view.resignEnabled = true;
    } else {
        partnerFirstThrown = false;
        myFirstThrown = false;
        showHint(QStringLiteral("Равни-хвърляй"));
    }
}

void Engine::startPartnerRoll()
{
    // The partner's throw flies in from the upper left corner.
    leftDieX = rightDieX = boardMargin + 100;
    leftDieY = rightDieY = boardMargin;
    leftDirX = leftDirY = rightDirX = rightDirY = 1;
    rollTick = 0;
    rollIsMine = false;
    diceRolling = true;
    switchTimer(true);
    host().beep();
}

// The die on the pointer ------------------------------------------------------------------------

void Engine::selectDie(SelectMode mode)
{
    hidePhantomDie();
    switch (mode) {
    case SelectMode::Left:
    case SelectMode::Right: {
        view.phantomDie.left = pointerX - 10;
        view.phantomDie.top = pointerY - 26;
        const bool left = mode == SelectMode::Left;
        selectedValue = left ? leftValue : rightValue;
        leftSelected = left;
        rightSelected = !left;
        drawDie(view.phantomDie, selectedValue, true);
        dieAttached = true;
        view.phantomDie.visible = true;
        break;
    }
    case SelectMode::Auto:
        if (leftPlayable)
            selectDie(SelectMode::Left);
        else if (rightPlayable)
            selectDie(SelectMode::Right);
        break;
    case SelectMode::PartnerMove: {
        // The partner's die only marks its moving checker; nothing is attached.
        const int id = topChecker(moveFrom);
        if (isValidCheckerId(id)) {
            view.phantomDie.left = view.checker[id].left + 8;
            view.phantomDie.top = view.checker[id].top + 8;
        }
        drawDie(view.phantomDie, partnerMoveDie, true);
        view.phantomDie.visible = true;
        break;
    }
    default:
        break;
    }
}

void Engine::hidePhantomDie()
{
    dieAttached = false;
    view.phantomDie.visible = false;
}

// Moves -------------------------------------------------------------------------------------------

void Engine::startMyMove()
{
    moveFrom = clickedRow;
    moveTo = targetRow(clickedRow, selectedValue);
    moveUsesLeft = leftSelected;
    moveUsesRight = rightSelected;
    moveStep = 0;
    moveAnimating = true;
    moveIsMine = true;
    switchTimer(true);
    // The partner hears of the move when its animation starts.
    sendMove();
}

void Engine::startPartnerMove(int from, int to)
{
    moveFrom = mapPartnerFrom(from);
    moveTo = mapPartnerTo(to);
    selectDie(SelectMode::PartnerMove);
    moveIsMine = false;
    moveStep = 0;
    moveAnimating = true;
    switchTimer(true);
}

void Engine::applyMove()
{
    // Local moves passed canMove and partner moves partnerMoveFits; a move that does not fit
    // the board any more is left undone rather than written outside a row.
    if (!isValidRow(moveFrom) || !isValidRow(moveTo) || moveFrom == moveTo
        || checkerCount(moveFrom) == 0)
        return;

    // A hit takes the only checker of the destination (slot 1) to the bar; in Tapa the
    // arriving checker pins it instead.
    const int bottom = board[moveTo].slot(1);
    const bool hitByMe = moveIsMine && isPartners(bottom);
    const bool hitByPartner = !moveIsMine && isMine(bottom);
    if (gameMode != GameMode::Tapa && (hitByMe || hitByPartner)) {
        const int bar = hitByMe ? PartnerBar : MyBar;
        if (checkerCount(moveTo) != 1 || checkerCount(bar) >= SlotCount)
            return;
        board[bar].slot(checkerCount(bar) + 1) = quint8(bottom);
        board[moveTo].slot(1) = 0;
        layoutRow(moveTo);
        layoutRow(bar);
    }

    const int fromSlot = checkerCount(moveFrom);
    const int toSlot = checkerCount(moveTo) + 1;
    if (toSlot > SlotCount)
        return;
    board[moveTo].slot(toSlot) = board[moveFrom].slot(fromSlot);
    board[moveFrom].slot(fromSlot) = 0;
    layoutRow(moveFrom);
    layoutRow(moveTo);
    host().beep();
}

void Engine::afterMyMove()
{
    if (checkerCount(MyTray) >= 15) {
        endGame(true);
        return;
    }
    if (checkerCount(MyTray) >= 1)
        view.resignCaption = QStringLiteral("Отказвам се");

    const bool gulbaraLike = isGulbaraLike(gameMode);
    if (gulbaraLike) {
        // What a partner that finishes this double must start its own bookkeeping from.
        doubleValue = leftValue;
        doubleSnapshot = { leftUsed, rightUsed, moveUsesLeft, moveUsesRight };
    }

    ++movesPlayed;

    // Book the die the move started with.
    if (moveUsesLeft) {
        leftPlayable = false;
        leftUsed = true;
        drawDie(view.dieLeft, leftValue, false);
    }
    if (moveUsesRight) {
        rightPlayable = false;
        rightUsed = true;
        drawDie(view.dieRight, rightValue, false);
    }
    // A click on the other die while the move was shown chose it for the next move; the
    // choice is taken up below once the bookkeeping is done, if that die is still playable.
    const bool chosenLeft = leftSelected && !moveUsesLeft;
    const bool chosenRight = rightSelected && !moveUsesRight;
    leftSelected = rightSelected = false;

    // The move may have opened or closed the other die.
    if (!leftUsed && (!leftPlayable || rightUsed)) {
        leftPlayable = isPlayable(leftValue);
        repaintDie(*this, true);
    }
    if (!rightUsed && (!rightPlayable || leftUsed)) {
        rightPlayable = isPlayable(rightValue);
        repaintDie(*this, false);
    }

    if (!isDouble && !leftPlayable && !rightPlayable) {
        passTurn();
        return;
    }

    // Stuck in the middle of a double: Tabla and Tapa pass; Gulbara and Chelebi pass in the
    // first turn and otherwise hand the rest to the partner; a copy finishing the partner's
    // double never hands it back but throws.
    const auto stuckInDouble = [this, gulbaraLike] {
        if (!gulbaraLike) {
            passTurn();
            return;
        }
        if (turnState() == TurnState::Play) {
            if (firstTurn)
                passTurn();
            else
                handOverDouble();
            firstTurn = false;
        } else {
            m_turn.finisherThrows();
            showHint(QStringLiteral("Хвърляй"));
        }
    };

    if (isDouble && leftUsed && rightUsed) {
        if (movesPlayed == 4) {
            if (!gulbaraLike || firstTurn) {
                passTurn();
                return;
            }
            // The next higher double follows, up to 6-6.
            ++leftValue;
            if (leftValue == 7) {
                if (turnState() == TurnState::Play) {
                    passTurn();
                } else {
                    m_turn.finisherThrows();
                    showHint(QStringLiteral("Хвърляй"));
                }
                return;
            }
            rightValue = leftValue;
            leftUsed = rightUsed = false;
            leftPlayable = rightPlayable = isPlayable(leftValue);
            repaintDie(*this, true);
            repaintDie(*this, false);
            if (!leftPlayable) {
                if (turnState() == TurnState::Play) {
                    handOverDouble();
                } else {
                    m_turn.finisherThrows();
                    showHint(QStringLiteral("Хвърляй"));
                }
                return;
            }
            movesPlayed = 0;
        }
        if (movesPlayed == 2) {
            // The first pair is played: both dice are released for the second.
            leftUsed = rightUsed = false;
            leftPlayable = rightPlayable = isPlayable(leftValue);
            if (!leftPlayable) {
                stuckInDouble();
                return;
            }
            drawDie(view.dieLeft, leftValue, true);
            drawDie(view.dieRight, leftValue, true);
        }
    }

    if (isDouble && leftValue <= 6 && !leftPlayable && !rightPlayable) {
        stuckInDouble();
        return;
    }

    if (chosenLeft && leftPlayable)
        selectDie(SelectMode::Left);
    else if (chosenRight && rightPlayable)
        selectDie(SelectMode::Right);
    else if (autoSelect)
        selectDie(SelectMode::Auto);
}

void Engine::passTurn()
{
    m_turn.turnPassed();
    readyForEvent = true;
    firstTurn = false;
    showHint(QStringLiteral("Той играе"));
    sendTurnPassed();
}

void Engine::handOverDouble()
{
    m_turn.handedOver();
    readyForEvent = true;
    showHint(QStringLiteral("Той довършва"));
    sendHandOver();
}

// The hint
// -----------------------------------------------------------------------------------------

void Engine::showHint(const QString &text)
{
    // Every new hint blinks from the start, beginning red.
    hintTick = 0;
    view.hintText = text;
    view.hintColor = QColor(Qt::red);
    hintBlinking = true;
    switchTimer(true);
}

void Engine::clearHint()
{
    view.hintText.clear();
    hintBlinking = false;
}

// Partner events
// -------------------------------------------------------------------------------------

void Engine::processEvent()
{
    // This copy lost and has set up the next game before the winner's "s" came: what is
    // queued now was sent in the old game and is dropped by that "s".
    if (m_end.nextGame == NextGameRecord::Awaited)
        return;
    PartnerEvent event;
    if (!popEvent(event))
        return;

    switch (event.kind) {
    case PartnerEventKind::FirstThrow:
        // The partner's opening throw is not shown on the board.
        partnerLeft = event.value1;
        partnerRight = event.value2;
        partnerFirstThrown = true;
        if (myFirstThrown)
            compareFirstThrows();
        break;
    case PartnerEventKind::Throw:
        partnerLeft = event.value1;
        partnerRight = event.value2;
        readyForEvent = false;
        startPartnerRoll();
        break;
    case PartnerEventKind::Move:
        if (!partnerMoveFits(*this, mapPartnerFrom(event.value1), mapPartnerTo(event.value2)))
            break; // does not fit this board: dropped, nothing changes
        readyForEvent = false;
        partnerMoveDie = event.die;
        startPartnerMove(event.value1, event.value2);
        break;
    case PartnerEventKind::HandOver:
        // Take over the partner's double where its own bookkeeping started, and run the
        // same bookkeeping here.
        readyForEvent = false;
        m_turn.partnerHandedOver();
        leftValue = rightValue = event.value1;
        isDouble = true;
        movesPlayed = event.count;
        leftUsed = event.leftUsed;
        rightUsed = event.rightUsed;
        leftSelected = event.leftSelected;
        rightSelected = event.rightSelected;
        moveUsesLeft = event.leftSelected;
        moveUsesRight = event.rightSelected;
        leftPlayable = rightPlayable = isPlayable(leftValue);
        showDice(leftValue, rightValue);
        afterMyMove();
        if (turnState() == TurnState::FinishDouble)
            showHint(QStringLiteral("Доиграй чифта"));
        break;
    case PartnerEventKind::TurnPassed:
        readyForEvent = false;
        eventsPending = false;
        m_turn.partnerPassed();
        showHint(QStringLiteral("Хвърляй"));
        break;
    }
}

// Clicks on the dice
// -----------------------------------------------------------------------------------

void Engine::clickLeftDie()
{
    if ((turnState() == TurnState::Play || turnState() == TurnState::FinishDouble) && leftPlayable)
        selectDie(SelectMode::Left);
    if (turnState() == TurnState::Throw)
        throwDice();
    changed();
}

void Engine::clickRightDie()
{
    if ((turnState() == TurnState::Play || turnState() == TurnState::FinishDouble) && rightPlayable)
        selectDie(SelectMode::Right);
    if (turnState() == TurnState::Throw)
        throwDice();
    changed();
}

// Pointer handling of the game window
// -----------------------------------------------------------------

void Engine::movePointerOnBoard(int x, int y)
{
    pointerX = x;
    pointerY = y;
    rowUnderPointer = rowAt(x, y);
    if (dieAttached) {
        // The carried die sits just above and left of the pointer.
        view.phantomDie.top = y - 26;
        view.phantomDie.left = x - 10;
        view.boardCursor = canMove(rowUnderPointer, selectedValue) ? Cursor::Hand : Cursor::SizeAll;
    } else {
        view.boardCursor = Cursor::Default;
    }
    changed();
}

void Engine::movePointerOnChecker(int id, int x, int y)
{
    if (!isValidCheckerId(id))
        return;
    // The row comes from the checker, so a checker on a bar is a target too.
    rowUnderPointer = rowOfChecker(id);
    ImageState &image = view.checker[id];
    if (dieAttached) {
        view.phantomDie.top = image.top + y - 26;
        view.phantomDie.left = image.left + x - 10;
        image.cursor = canMove(rowUnderPointer, selectedValue) ? Cursor::Hand : Cursor::SizeAll;
    } else {
        image.cursor = Cursor::Default;
    }
    changed();
}

void Engine::movePointerOnDie(ImageState &die)
{
    const bool active = turnState() == TurnState::Throw || turnState() == TurnState::Play || turnState() == TurnState::FinishDouble;
    die.cursor = active ? Cursor::Hand : Cursor::Default;
    if (dieAttached) {
        // Over the carried die itself this lifts it further at every move.
        view.phantomDie.top = die.top - 25;
        view.phantomDie.left = die.left;
    }
    changed();
}

void Engine::clickBoard()
{
    clickedRow = rowUnderPointer;
    // While a move is shown the tick takes any die off the pointer; a click that comes
    // before that tick must not start a second move over the first (already sent) one.
    if (dieAttached && !moveAnimating && canMove(clickedRow, selectedValue)) {
        hidePhantomDie();
        host().beep();
        startMyMove();
    }
    changed();
}

void Engine::setAutoAttach(bool checked)
{
    autoAttachChecked = checked;
    autoSelect = checked;
    changed();
}

} // namespace tabla
