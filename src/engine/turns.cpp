// Dice and turn flow: the session start, throws, the opening throws, choosing a die, the
// bookkeeping after each local move, handing the turn or the rest of a double to the partner,
// and the partner's events. The moves themselves are in moves.cpp, local input in input.cpp.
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
    m_view.dieLeft.left = (W / 4) * 3 - dieScaled(22);
    m_view.dieRight.left = m_view.dieLeft.left + dieScaled(22);
    m_view.dieLeft.top = H / 2 - dieScaled(8);
    m_view.dieRight.top = H / 2 - dieScaled(8);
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

    m_game.turn().sessionStarted();
    m_readyForEvent = true;
    m_end.nextGame = NextGameRecord::NotYet;

    createCheckers();
    setupBoard();
    m_referee.startSession(m_game.mode(), m_gameName, m_link.initiator);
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
    m_game.turn().restore(phase);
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
        startOwnRoll();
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

    const bool opening = m_game.turn().phase() == TurnPhase::OpeningThrow;
    sendThrow(opening);

    m_dice.isDouble = m_dice.leftValue == m_dice.rightValue;
    m_dice.leftUsed = m_dice.rightUsed = false;
    m_dice.leftSelected = m_dice.rightSelected = false;
    m_dice.leftPlayable = isPlayable(m_dice.leftValue);
    m_dice.rightPlayable = isPlayable(m_dice.rightValue);

    m_game.turn().thrown(m_dice.leftPlayable || m_dice.rightPlayable);
    if (m_game.turn().phase() != TurnPhase::Play) {
        if (opening) {
            showHint(QStringLiteral("Почакай!"));
        } else {
            passTurn();
            showHint(QStringLiteral("Геле-той играе!"));
        }
    }

    m_dice.movesPlayed = 0;
    if (startRoll)
        startOwnRoll();
}

void Engine::startOwnRoll()
{
    m_animation.rollTick = 0;
    m_animation.rollOverdue = false;
    m_animation.rollIsMine = true;
    m_animation.diceRolling = true;
    if (m_animated) {
        switchTimer(true);
    } else if (m_throwAwaited) {
        // The roll is over as far as anybody sees: it lands as its dice come.
        m_animation.rollTick = 9;
        m_animation.rollOverdue = true;
    } else {
        landRoll();
    }
}

void Engine::compareFirstThrows()
{
    m_view.readyColor = ReadyColor::Yellow;
    const int mine = m_dice.leftValue + m_dice.rightValue;
    const int partners = m_dice.partnerLeft + m_dice.partnerRight;
    m_game.turn().openingCompared(mine, partners);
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
    if (!m_animated) {
        landRoll();
        return;
    }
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
        m_view.phantomDie.left = m_pointer.pointerX - dieScaled(10);
        m_view.phantomDie.top = m_pointer.pointerY - dieScaled(26);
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
            m_view.phantomDie.left = m_view.checker[id].left + dieScaled(8);
            m_view.phantomDie.top = m_view.checker[id].top + dieScaled(8);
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

void Engine::afterMyMove()
{
    releaseMove(bookMove());
}

void Engine::paintDieLater(bool left, int value, bool active)
{
    m_diePaints.push_back({ left, value, active });
}

void Engine::repaintDieLater(bool left)
{
    const DiceState &d = m_bookedDice;
    paintDieLater(left, left ? d.leftValue : d.rightValue, left ? d.leftPlayable : d.rightPlayable);
}

MoveFollowUp Engine::bookMove()
{
    // The booking works on a copy of the dice: the dice the player sees stay as they are until
    // the move has been shown (releaseMove).
    m_bookedDice = m_dice;
    DiceState &d = m_bookedDice;
    m_diePaints.clear();
    if (m_game.myTrayCount() >= 15)
        return MoveFollowUp::Won;

    const bool chains = model::chainsDoubles(m_game.mode());
    if (chains) {
        // What a partner that finishes this double must start its own bookkeeping from.
        d.handOver = { d.leftValue, d.movesPlayed, d.leftUsed, d.rightUsed, d.moveUsesLeft,
            d.moveUsesRight };
    }

    ++d.movesPlayed;

    // Book the die the move started with.
    if (d.moveUsesLeft) {
        d.leftPlayable = false;
        d.leftUsed = true;
        paintDieLater(true, d.leftValue, false);
    }
    if (d.moveUsesRight) {
        d.rightPlayable = false;
        d.rightUsed = true;
        paintDieLater(false, d.rightValue, false);
    }

    // The move may have opened or closed the other die.
    if (!d.leftUsed && (!d.leftPlayable || d.rightUsed)) {
        d.leftPlayable = isPlayable(d.leftValue);
        repaintDieLater(true);
    }
    if (!d.rightUsed && (!d.rightPlayable || d.leftUsed)) {
        d.rightPlayable = isPlayable(d.rightValue);
        repaintDieLater(false);
    }

    if (!d.isDouble && !d.leftPlayable && !d.rightPlayable)
        return MoveFollowUp::PassTurn;

    if (d.isDouble && d.leftUsed && d.rightUsed) {
        if (d.movesPlayed == 4) {
            if (const MoveFollowUp end = endDoubleStage(model::PlayEnd::Complete, 4, d.leftValue);
                end != MoveFollowUp::GoOn)
                return end;
            // The next higher double follows.
            ++d.leftValue;
            d.rightValue = d.leftValue;
            d.leftUsed = d.rightUsed = false;
            d.leftPlayable = d.rightPlayable = isPlayable(d.leftValue);
            repaintDieLater(true);
            repaintDieLater(false);
            if (!d.leftPlayable)
                return endDoubleStage(model::PlayEnd::Stuck, 0, d.leftValue);
            d.movesPlayed = 0;
        }
        if (d.movesPlayed == 2) {
            // The first pair is played: both dice are released for the second.
            d.leftUsed = d.rightUsed = false;
            d.leftPlayable = d.rightPlayable = isPlayable(d.leftValue);
            if (!d.leftPlayable)
                return endDoubleStage(model::PlayEnd::Stuck, d.movesPlayed, d.leftValue);
            paintDieLater(true, d.leftValue, true);
            paintDieLater(false, d.leftValue, true);
        }
    }

    if (d.isDouble && d.leftValue <= 6 && !d.leftPlayable && !d.rightPlayable)
        return endDoubleStage(model::PlayEnd::Stuck, d.movesPlayed, d.leftValue);
    return MoveFollowUp::GoOn;
}

MoveFollowUp Engine::endDoubleStage(model::PlayEnd end, int movesInStage, int die) const
{
    model::Play play;
    play.moveCount = quint8(movesInStage);
    play.end = end;
    const model::DoubleRole role = turnState() == TurnState::FinishDouble
        ? model::DoubleRole::Finisher
        : model::DoubleRole::Thrower;
    // The stage's die is the one the dice show; the handed-over rest of it is written from the
    // dice as the last move left them (sendHandOver), so the stage's length is not needed.
    const model::DoubleStage stage { die, 4, false };
    switch (model::afterStage(m_game.mode(), role, m_game.turn().firstTurn(), stage, play).step) {
    case model::TurnStep::NextStage:
        break;
    case model::TurnStep::PassTurn:
        return MoveFollowUp::PassTurn;
    case model::TurnStep::HandOver:
        return MoveFollowUp::HandOver;
    case model::TurnStep::Throw:
        return MoveFollowUp::FinisherThrows;
    case model::TurnStep::GameWon:
        return MoveFollowUp::StageWon;
    }
    return MoveFollowUp::GoOn;
}

void Engine::releaseMove(MoveFollowUp followUp)
{
    if (followUp == MoveFollowUp::Won) {
        endGame(true);
        return;
    }
    if (m_game.myTrayCount() >= 1)
        m_view.resignCaption = QStringLiteral("Отказвам се");
    // The booked dice take the place of the dice shown; the die on the pointer and the choice
    // made while the move was shown stay the player's. A click on the other die while the move
    // was shown chose it for the next move, taken up below if that die is still playable.
    const bool chosenLeft = m_dice.leftSelected && !m_dice.moveUsesLeft;
    const bool chosenRight = m_dice.rightSelected && !m_dice.moveUsesRight;
    const DiceState &d = m_bookedDice;
    m_dice.leftValue = d.leftValue;
    m_dice.rightValue = d.rightValue;
    m_dice.isDouble = d.isDouble;
    m_dice.leftUsed = d.leftUsed;
    m_dice.rightUsed = d.rightUsed;
    m_dice.leftPlayable = d.leftPlayable;
    m_dice.rightPlayable = d.rightPlayable;
    m_dice.movesPlayed = d.movesPlayed;
    m_dice.handOver = d.handOver;
    m_dice.leftSelected = m_dice.rightSelected = false;
    for (const DiePaint &paint : m_diePaints)
        drawDie(paint.left ? m_view.dieLeft : m_view.dieRight, paint.value, paint.active);
    m_diePaints.clear();

    switch (followUp) {
    case MoveFollowUp::PassTurn:
        passTurn();
        return;
    case MoveFollowUp::HandOver:
        handOverDouble();
        return;
    case MoveFollowUp::FinisherThrows:
        m_game.turn().finisherThrows();
        showHint(QStringLiteral("Хвърляй"));
        return;
    case MoveFollowUp::Won:
    case MoveFollowUp::StageWon:
        endGame(true);
        return;
    case MoveFollowUp::GoOn:
        break;
    }
    if (chosenLeft && m_dice.leftPlayable)
        selectDie(SelectMode::Left);
    else if (chosenRight && m_dice.rightPlayable)
        selectDie(SelectMode::Right);
    else if (m_dice.autoSelect)
        selectDie(SelectMode::Auto);
}

void Engine::passTurn()
{
    m_game.turn().turnPassed();
    m_readyForEvent = true;
    showHint(QStringLiteral("Той играе"));
    sendDigest();
    sendTurnPassed();
}

void Engine::handOverDouble()
{
    m_game.turn().handedOver();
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
    if (!m_animated)
        return; // nobody sees it blink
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
        if (m_game.mode() != GameMode::Tapa && to.size() == 1 && isPartners(to.front()))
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
        if (!m_game.partnerMoveFits(model::mirrorRow(m_game.mode(), event.from),
                model::mirrorRow(m_game.mode(), event.to)))
            break; // does not fit this board: dropped, nothing changes
        m_readyForEvent = false;
        m_dice.partnerMoveDie = event.die;
        startPartnerMove(event.from, event.to);
        break;
    case PartnerEventKind::HandOver:
        // Take over the partner's double where its own bookkeeping started, and run the
        // same bookkeeping here.
        m_readyForEvent = false;
        m_game.turn().partnerHandedOver();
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
        m_game.turn().partnerPassed();
        showHint(QStringLiteral("Хвърляй"));
        break;
    case PartnerEventKind::Digest:
        break;
    }
}

} // namespace tabla
