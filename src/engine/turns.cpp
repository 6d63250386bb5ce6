// Dice and turn flow: the session start, throws, the opening throws, choosing a die,
// starting and applying moves, the bookkeeping after each local move, handing the turn or
// the rest of a double to the partner, the partner's events, and the pointer handlers of the
// game window.
//
// Doubles: a double is booked as two pairs of moves; after each pair both dice are released
// again. When a stage of a double ends (stuck, or its four moves played), the model's
// afterStage says what follows: the next higher double (Gulbara and Chelebi), passing the
// turn, handing the rest to the partner ("o"), or, for a copy finishing the partner's double,
// its own throw.
#include "engine.h"

#include <algorithm>
#include <cassert>

namespace tabla {

bool Engine::partnerMoveFits(int from, int to) const
{
    // The partner moves from a point or from its bar, never out of a tray.
    if (!(model::isPoint(from) || from == PartnerBar) || !isPartners(topChecker(from)))
        return false;
    if (to == from)
        return false;
    if (to == PartnerTray)
        return checkerCount(to) < SlotCount;
    if (to < 1 || to > 24)
        return false;
    const int count = checkerCount(to);
    if (count == 0 || isPartners(topChecker(to)))
        return count < SlotCount; // empty, or the partner's own point
    // Local checkers on top: only a lone one, hit (or pinned in Tapa); never in Gulbara.
    return m_gameMode != GameMode::Gulbara && count == 1;
}

void Engine::applyAnnouncedPartnerMoves(size_t count)
{
    if (m_animation.moveAnimating && !m_animation.moveIsMine && m_animation.moveStep < 10) {
        applyMove();
        m_animation.moveStep = 10;
    }
    count = std::min(count, m_eventQueue.size());
    for (size_t i = 0; i < count; ++i) {
        const PartnerEvent &event = m_eventQueue[i];
        if (event.kind != PartnerEventKind::Move)
            continue;
        const int from = model::mirrorRow(m_gameMode, event.from);
        const int to = model::mirrorRow(m_gameMode, event.to);
        if (!partnerMoveFits(from, to))
            continue;
        m_animation.moveFrom = from;
        m_animation.moveTo = to;
        m_animation.moveIsMine = false;
        applyMove();
    }
}

void Engine::repaintDie(bool left)
{
    if (left)
        drawDie(m_view.dieLeft, m_dice.leftValue, m_dice.leftPlayable);
    else
        drawDie(m_view.dieRight, m_dice.rightValue, m_dice.rightPlayable);
}

void Engine::restoreMove(int from, int to, bool mine)
{
    m_animation.moveFrom = from;
    m_animation.moveTo = to;
    m_animation.moveIsMine = mine;
    setUpByHand();
}

// Session start ------------------------------------------------------------------------------

void Engine::startSession()
{
    // Anything still animated from an earlier session must not reach the new board.
    discardAnimations();
    m_sessionActive = true;
    m_view.resignCaption = QStringLiteral("Отказвам се с марс");
    host().setChatEnabled(true);
    clearEvents();

    // Both dice stand on the local half showing a 6.
    const int W = m_geometry.boardWidth;
    const int H = m_geometry.boardHeight;
    m_view.dieLeft.left = (W / 4) * 3 - 22;
    m_view.dieRight.left = m_view.dieLeft.left + 22;
    m_view.dieLeft.top = H / 2 - 8;
    m_view.dieRight.top = H / 2 - 8;
    m_view.dieLeft.visible = true;
    m_view.dieRight.visible = true;
    drawDie(m_view.dieLeft, 6, true);
    drawDie(m_view.dieRight, 6, true);

    hidePhantomDie();
    host().sessionStarted();
    // A close reported before this session began (a failed attempt, an earlier connection)
    // is not this session's: left pending, it would end the new session on its first tick.
    m_link.disconnectPending = false;
    m_dice.autoSelect = m_autoAttachChecked;

    m_turn.sessionStarted();
    m_readyForEvent = true;
    m_end.nextGame = NextGameRecord::NotYet;

    createCheckers();
    setupBoard();
    m_referee.startSession(m_gameMode, m_gameName, m_link.initiator);
    showHint(QStringLiteral("Хвърляй"));
    changed();
}

void Engine::restoreTurnState(TurnState state)
{
    restorePhase(phaseOf(state, firstThrowPhase()));
}

void Engine::restoreOpening(bool opening)
{
    restorePhase(phaseOf(turnState(), opening));
}

void Engine::restorePhase(TurnPhase phase)
{
    m_turn.restore(phase);
    // The referee follows: the partner's records from here on are judged from this turn.
    m_referee.restorePhase(phase);
}

// Throws ----------------------------------------------------------------------------------------

void Engine::throwDice()
{
    if (throwAwaited())
        return; // the throw already runs and waits for its dice
    // The local throw flies in from the lower right corner.
    m_animation.leftDieX = m_animation.rightDieX
        = m_geometry.boardWidth - m_geometry.boardMargin - 100;
    m_animation.leftDieY = m_animation.rightDieY = m_geometry.boardHeight - m_geometry.boardMargin;
    m_animation.leftDirX = m_animation.leftDirY = m_animation.rightDirX = m_animation.rightDirY
        = -1;

    // The dice of a throw that began with the press on the die came while the button was down.
    if (m_pressedDice) {
        const auto [first, second] = *m_pressedDice;
        dropPressedThrow();
        completeThrow(first, second, true);
        return;
    }
    m_throwPressed = false;

    // With shared dice the throw starts rolling now and its dice come with the partner's
    // secret, normally before the roll lands (the tick waits for them otherwise).
    if (beginSharedThrow()) {
        m_dice.movesPlayed = 0;
        m_animation.rollTick = 0;
        m_animation.rollOverdue = false;
        m_animation.rollIsMine = true;
        m_animation.diceRolling = true;
        switchTimer(true);
        return;
    }
    const int first = m_rollDie();
    const int second = m_rollDie();
    completeThrow(first, second, true);
}

void Engine::completeThrow(int first, int second, bool startRoll)
{
    m_dice.leftValue = first;
    m_dice.rightValue = second;
    if (m_dice.rightValue > m_dice.leftValue)
        std::swap(m_dice.leftValue, m_dice.rightValue);

    const bool opening = m_turn.phase() == TurnPhase::OpeningThrow;
    sendThrow(opening);

    m_dice.isDouble = m_dice.leftValue == m_dice.rightValue;
    m_dice.leftUsed = m_dice.rightUsed = false;
    m_dice.leftSelected = m_dice.rightSelected = false;
    m_dice.leftPlayable = isPlayable(m_dice.leftValue);
    m_dice.rightPlayable = isPlayable(m_dice.rightValue);

    m_turn.thrown(m_dice.leftPlayable || m_dice.rightPlayable);
    if (m_turn.phase() != TurnPhase::Play) {
        if (opening) {
            showHint(QStringLiteral("Почакай!"));
        } else {
            passTurn();
            showHint(QStringLiteral("Геле-той играе!"));
        }
    }

    m_dice.movesPlayed = 0;
    if (!startRoll)
        return;
    m_animation.rollTick = 0;
    m_animation.rollOverdue = false;
    m_animation.rollIsMine = true;
    m_animation.diceRolling = true;
    switchTimer(true);
}

void Engine::compareFirstThrows()
{
    m_view.readyColor = ReadyColor::Yellow;
    const int mine = m_dice.leftValue + m_dice.rightValue;
    const int partners = m_dice.partnerLeft + m_dice.partnerRight;
    m_turn.openingCompared(mine, partners);
    if (mine > partners) {
        // The local player plays the dice of the opening throw.
        if (m_dice.autoSelect)
            selectDie(SelectMode::Left);
        showHint(QStringLiteral("Играй"));
        m_view.resignEnabled = true;
    } else if (mine < partners) {
        showHint(QStringLiteral("Той играе"));
        m_view.resignEnabled = true;
    } else {
        m_partnerFirstThrown = false;
        showHint(QStringLiteral("Равни-хвърляй"));
    }
}

void Engine::startPartnerRoll()
{
    // The partner's throw flies in from the upper left corner.
    m_animation.leftDieX = m_animation.rightDieX = m_geometry.boardMargin + 100;
    m_animation.leftDieY = m_animation.rightDieY = m_geometry.boardMargin;
    m_animation.leftDirX = m_animation.leftDirY = m_animation.rightDirX = m_animation.rightDirY = 1;
    m_animation.rollTick = 0;
    m_animation.rollOverdue = false;
    m_animation.rollIsMine = false;
    m_animation.diceRolling = true;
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
        m_view.phantomDie.left = m_pointer.pointerX - 10;
        m_view.phantomDie.top = m_pointer.pointerY - 26;
        const bool left = mode == SelectMode::Left;
        m_dice.selectedValue = left ? m_dice.leftValue : m_dice.rightValue;
        m_dice.leftSelected = left;
        m_dice.rightSelected = !left;
        drawDie(m_view.phantomDie, m_dice.selectedValue, true);
        m_dice.dieAttached = true;
        m_view.phantomDie.visible = true;
        break;
    }
    case SelectMode::Auto:
        if (m_dice.leftPlayable)
            selectDie(SelectMode::Left);
        else if (m_dice.rightPlayable)
            selectDie(SelectMode::Right);
        break;
    case SelectMode::PartnerMove: {
        // The partner's die only marks its moving checker; nothing is attached.
        const int id = topChecker(m_animation.moveFrom);
        if (isValidCheckerId(id)) {
            m_view.phantomDie.left = m_view.checker[id].left + 8;
            m_view.phantomDie.top = m_view.checker[id].top + 8;
        }
        drawDie(m_view.phantomDie, m_dice.partnerMoveDie, true);
        m_view.phantomDie.visible = true;
        break;
    }
    default:
        break;
    }
}

void Engine::hidePhantomDie()
{
    m_dice.dieAttached = false;
    m_view.phantomDie.visible = false;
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
    switchTimer(true);
    // The partner hears of the move when its animation starts.
    sendMove();
}

void Engine::startPartnerMove(int from, int to)
{
    m_animation.moveFrom = model::mirrorRow(m_gameMode, from);
    m_animation.moveTo = model::mirrorRow(m_gameMode, to);
    selectDie(SelectMode::PartnerMove);
    m_animation.moveIsMine = false;
    m_animation.moveStep = 0;
    m_animation.moveAnimating = true;
    switchTimer(true);
}

void Engine::applyMove()
{
    // Local moves passed canMove and partner moves partnerMoveFits; a move that does not fit
    // the board any more is left undone rather than written outside a row.
    if (!isValidRow(m_animation.moveFrom) || !isValidRow(m_animation.moveTo)
        || m_animation.moveFrom == m_animation.moveTo || checkerCount(m_animation.moveFrom) == 0)
        return;

    // A hit takes the only checker of the destination (slot 1) to the bar; in Tapa the
    // arriving checker pins it instead.
    const int bottom = m_board[m_animation.moveTo].slot(1);
    const bool hitByMe = m_animation.moveIsMine && isPartners(bottom);
    const bool hitByPartner = !m_animation.moveIsMine && isMine(bottom);
    if (m_gameMode != GameMode::Tapa && (hitByMe || hitByPartner)) {
        const int bar = hitByMe ? PartnerBar : MyBar;
        if (checkerCount(m_animation.moveTo) != 1 || checkerCount(bar) >= SlotCount)
            return;
        m_board[bar].slot(checkerCount(bar) + 1) = quint8(bottom);
        m_board[m_animation.moveTo].slot(1) = 0;
        layoutRow(m_animation.moveTo);
        layoutRow(bar);
    }

    const int fromSlot = checkerCount(m_animation.moveFrom);
    const int toSlot = checkerCount(m_animation.moveTo) + 1;
    if (toSlot > SlotCount)
        return;
    m_board[m_animation.moveTo].slot(toSlot) = m_board[m_animation.moveFrom].slot(fromSlot);
    m_board[m_animation.moveFrom].slot(fromSlot) = 0;
    layoutRow(m_animation.moveFrom);
    layoutRow(m_animation.moveTo);
    if (const auto &pos = position())
        m_history.notePosition(*pos);
    host().beep();
}

void Engine::afterMyMove()
{
    if (checkerCount(MyTray) >= 15) {
        endGame(true);
        return;
    }
    if (checkerCount(MyTray) >= 1)
        m_view.resignCaption = QStringLiteral("Отказвам се");

    const bool chains = model::chainsDoubles(m_gameMode);
    if (chains) {
        // What a partner that finishes this double must start its own bookkeeping from.
        m_dice.handOver = { m_dice.leftValue, m_dice.movesPlayed, m_dice.leftUsed, m_dice.rightUsed,
            m_dice.moveUsesLeft, m_dice.moveUsesRight };
    }

    ++m_dice.movesPlayed;

    // Book the die the move started with.
    if (m_dice.moveUsesLeft) {
        m_dice.leftPlayable = false;
        m_dice.leftUsed = true;
        drawDie(m_view.dieLeft, m_dice.leftValue, false);
    }
    if (m_dice.moveUsesRight) {
        m_dice.rightPlayable = false;
        m_dice.rightUsed = true;
        drawDie(m_view.dieRight, m_dice.rightValue, false);
    }
    // A click on the other die while the move was shown chose it for the next move; the
    // choice is taken up below once the bookkeeping is done, if that die is still playable.
    const bool chosenLeft = m_dice.leftSelected && !m_dice.moveUsesLeft;
    const bool chosenRight = m_dice.rightSelected && !m_dice.moveUsesRight;
    m_dice.leftSelected = m_dice.rightSelected = false;

    // The move may have opened or closed the other die.
    if (!m_dice.leftUsed && (!m_dice.leftPlayable || m_dice.rightUsed)) {
        m_dice.leftPlayable = isPlayable(m_dice.leftValue);
        repaintDie(true);
    }
    if (!m_dice.rightUsed && (!m_dice.rightPlayable || m_dice.leftUsed)) {
        m_dice.rightPlayable = isPlayable(m_dice.rightValue);
        repaintDie(false);
    }

    if (!m_dice.isDouble && !m_dice.leftPlayable && !m_dice.rightPlayable) {
        passTurn();
        return;
    }

    if (m_dice.isDouble && m_dice.leftUsed && m_dice.rightUsed) {
        if (m_dice.movesPlayed == 4) {
            if (!endDoubleStage(model::PlayEnd::Complete, 4))
                return;
            // The next higher double follows.
            ++m_dice.leftValue;
            m_dice.rightValue = m_dice.leftValue;
            m_dice.leftUsed = m_dice.rightUsed = false;
            m_dice.leftPlayable = m_dice.rightPlayable = isPlayable(m_dice.leftValue);
            repaintDie(true);
            repaintDie(false);
            if (!m_dice.leftPlayable) {
                endDoubleStage(model::PlayEnd::Stuck, 0);
                return;
            }
            m_dice.movesPlayed = 0;
        }
        if (m_dice.movesPlayed == 2) {
            // The first pair is played: both dice are released for the second.
            m_dice.leftUsed = m_dice.rightUsed = false;
            m_dice.leftPlayable = m_dice.rightPlayable = isPlayable(m_dice.leftValue);
            if (!m_dice.leftPlayable) {
                endDoubleStage(model::PlayEnd::Stuck, m_dice.movesPlayed);
                return;
            }
            drawDie(m_view.dieLeft, m_dice.leftValue, true);
            drawDie(m_view.dieRight, m_dice.leftValue, true);
        }
    }

    if (m_dice.isDouble && m_dice.leftValue <= 6 && !m_dice.leftPlayable && !m_dice.rightPlayable) {
        endDoubleStage(model::PlayEnd::Stuck, m_dice.movesPlayed);
        return;
    }

    if (chosenLeft && m_dice.leftPlayable)
        selectDie(SelectMode::Left);
    else if (chosenRight && m_dice.rightPlayable)
        selectDie(SelectMode::Right);
    else if (m_dice.autoSelect)
        selectDie(SelectMode::Auto);
}

bool Engine::endDoubleStage(model::PlayEnd end, int movesInStage)
{
    model::Play play;
    play.moveCount = quint8(movesInStage);
    play.end = end;
    const model::DoubleRole role = turnState() == TurnState::FinishDouble
        ? model::DoubleRole::Finisher
        : model::DoubleRole::Thrower;
    // The stage's die is the one the dice show; the handed-over rest of it is written from the
    // dice as the last move left them (sendHandOver), so the stage's length is not needed.
    const model::DoubleStage stage { m_dice.leftValue, 4, false };
    switch (model::afterStage(m_gameMode, role, m_turn.firstTurn(), stage, play).step) {
    case model::TurnStep::NextStage:
        return true;
    case model::TurnStep::PassTurn:
        passTurn();
        break;
    case model::TurnStep::HandOver:
        handOverDouble();
        break;
    case model::TurnStep::Throw:
        m_turn.finisherThrows();
        showHint(QStringLiteral("Хвърляй"));
        break;
    case model::TurnStep::GameWon:
        endGame(true);
        break;
    }
    return false;
}

void Engine::passTurn()
{
    m_turn.turnPassed();
    m_readyForEvent = true;
    showHint(QStringLiteral("Той играе"));
    sendDigest();
    sendTurnPassed();
}

void Engine::handOverDouble()
{
    m_turn.handedOver();
    m_readyForEvent = true;
    showHint(QStringLiteral("Той довършва"));
    sendDigest();
    sendHandOver();
}

// The hint
// -----------------------------------------------------------------------------------------

void Engine::showHint(const QString &text)
{
    // While the session is held its own hint stays; this one shows once the partner is back.
    if (m_resume.locked()) {
        m_resume.savedHint = text;
        return;
    }
    if (!m_hintMoves.empty()) {
        m_hintMoves.clear();
        layoutHintMarks();
    }
    // Every new hint blinks from the start, beginning red.
    m_animation.hintTick = 0;
    m_view.hintText = text;
    m_view.hintColor = QColor(Qt::red);
    m_animation.hintBlinking = true;
    switchTimer(true);
}

void Engine::showPlayHint(const QString &text, std::span<const model::Move> moves)
{
    showHint(text);
    if (m_resume.locked())
        return;
    m_hintMoves.assign(moves.begin(), moves.end());
    layoutHintMarks();
    changed();
}

void Engine::layoutHintMarks()
{
    m_view.hintMark.fill(0);
    m_view.hintTargets.clear();
    if (m_hintMoves.empty())
        return;
    // The moves played out on a copy of the rows' stacks: each takes the top checker of its
    // source and lays it on its destination, a lone partner checker there going to the bar
    // (pinned under it in Tapa, where it stays).
    std::array<std::vector<quint8>, RowCount + 1> stacks;
    for (int row = 1; row <= RowCount; ++row) {
        for (const quint8 id : m_board[row].checkers) {
            if (id != 0)
                stacks[size_t(row)].push_back(id);
        }
    }
    int number = 0;
    for (const model::Move &move : m_hintMoves) {
        ++number;
        if (!isValidRow(move.from) || !isValidRow(move.to) || stacks[move.from].empty())
            break;
        const quint8 id = stacks[move.from].back();
        stacks[move.from].pop_back();
        if (isValidCheckerId(id) && m_view.hintMark[id] == 0)
            m_view.hintMark[id] = quint8(number);
        std::vector<quint8> &to = stacks[move.to];
        if (m_gameMode != GameMode::Tapa && to.size() == 1 && isPartners(to.front()))
            to.clear();
        to.push_back(id);
        m_view.hintTargets.append(
            { stackedPlace(move.to, int(to.size()) - 1, int(to.size())), number });
    }
}

void Engine::clearHint()
{
    if (!m_hintMoves.empty()) {
        m_hintMoves.clear();
        layoutHintMarks();
    }
    if (m_resume.locked()) {
        m_resume.savedHint.clear();
        return;
    }
    m_view.hintText.clear();
    m_animation.hintBlinking = false;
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
    // A digest compares the partner's position with this board once everything before it has
    // been played back; the event after it follows in the same tick.
    while (event.kind == PartnerEventKind::Digest) {
        if (!checkPartnerDigest() || !popEvent(event))
            return;
    }

    switch (event.kind) {
    case PartnerEventKind::FirstThrow:
        // The partner's opening throw is not shown on the board.
        m_dice.partnerLeft = event.left;
        m_dice.partnerRight = event.right;
        m_partnerFirstThrown = true;
        if (myFirstThrown())
            compareFirstThrows();
        break;
    case PartnerEventKind::Throw:
        m_dice.partnerLeft = event.left;
        m_dice.partnerRight = event.right;
        m_readyForEvent = false;
        startPartnerRoll();
        break;
    case PartnerEventKind::Move:
        if (!partnerMoveFits(
                model::mirrorRow(m_gameMode, event.from), model::mirrorRow(m_gameMode, event.to)))
            break; // does not fit this board: dropped, nothing changes
        m_readyForEvent = false;
        m_dice.partnerMoveDie = event.die;
        startPartnerMove(event.from, event.to);
        break;
    case PartnerEventKind::HandOver:
        // Take over the partner's double where its own bookkeeping started, and run the
        // same bookkeeping here.
        m_readyForEvent = false;
        m_turn.partnerHandedOver();
        m_dice.leftValue = m_dice.rightValue = event.handOver.value;
        m_dice.isDouble = true;
        m_dice.movesPlayed = quint8(event.handOver.count);
        m_dice.leftUsed = event.handOver.leftUsed;
        m_dice.rightUsed = event.handOver.rightUsed;
        m_dice.leftSelected = event.handOver.leftSelected;
        m_dice.rightSelected = event.handOver.rightSelected;
        m_dice.moveUsesLeft = event.handOver.leftSelected;
        m_dice.moveUsesRight = event.handOver.rightSelected;
        m_dice.leftPlayable = m_dice.rightPlayable = isPlayable(m_dice.leftValue);
        showDice(m_dice.leftValue, m_dice.rightValue);
        afterMyMove();
        if (turnState() == TurnState::FinishDouble)
            showHint(QStringLiteral("Доиграй чифта"));
        break;
    case PartnerEventKind::TurnPassed:
        m_readyForEvent = false;
        m_eventsPending = false;
        m_turn.partnerPassed();
        showHint(QStringLiteral("Хвърляй"));
        break;
    case PartnerEventKind::Digest:
        break;
    }
}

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
        m_view.phantomDie.top = y - 26;
        m_view.phantomDie.left = x - 10;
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
        m_view.phantomDie.top = image.top + y - 26;
        m_view.phantomDie.left = image.left + x - 10;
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
        m_view.phantomDie.top = die.top - 25;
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
