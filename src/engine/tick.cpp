// The tick: one step of every running animation, the link work other handlers leave for it,
// and at most one partner event. The game window's timer calls tick every
// 16 ms; all durations are counts of ticks. The timer runs while anything animates or waits
// and switches itself off otherwise.
#include "engine.h"

namespace tabla {

namespace {

// Keeps a rolling die coordinate inside [low, high]; at an edge it stops there and turns.
void bounce(qint32 &value, qint32 &direction, int low, int high)
{
    if (value > high) {
        value = high;
        direction = -direction;
    }
    if (value < low) {
        value = low;
        direction = -direction;
    }
}

} // namespace

void Engine::tick()
{
    if (!m_animated) {
        work();
        return;
    }
    // The link was lost: the session ends and nothing else happens in this tick.
    if (!tickLinkWork()) {
        changed();
        return;
    }
    tickPendingResignation();
    tickThrow();
    // The partner's last checker borne off ends the game at once.
    if (!tickMove()) {
        changed();
        return;
    }
    tickHint();
    tickGameOver();
    tickShake();
    tickPartnerEvent();

    if (!m_animation.moveAnimating && !m_animation.diceRolling && !m_animation.hintBlinking
        && !m_link.disconnectPending && !m_animation.gameOverShowing && !m_animation.shaking
        && !m_eventsPending && !m_end.nextGameResigned)
        switchTimer(false);

    changed();
}

bool Engine::tickLinkWork()
{
    // First-run help.
    if (m_showHelpPending) {
        m_showHelpPending = false;
        host().showHelp();
        switchTimer(false);
    }

    // An extra incoming connection is closed.
    if (m_link.rejectPending) {
        m_link.rejectPending = false;
        host().closeNewestIncoming();
    }

    // The link was lost: the session ends and nothing else happens in this tick.
    if (m_link.disconnectPending) {
        m_link.disconnectPending = false;
        host().endSession();
        return false;
    }
    return true;
}

void Engine::tickPendingResignation()
{
    // The partner resigned its new game while this copy was finishing the last one; the
    // last game has been set up since (on an earlier tick), so the resignation is taken now.
    if (m_end.nextGameResigned && !m_animation.gameOverShowing) {
        m_end.nextGameResigned = false;
        takeResignation();
    }
}

void Engine::tickThrow()
{
    const int W = m_geometry.boardWidth;
    const int H = m_geometry.boardHeight;
    const int M = m_geometry.boardMargin;
    // The throw: nine ticks of random faces on dice that fly faster and faster and bounce
    // off the edges of their half, then the dice land on the tenth.
    if (m_animation.diceRolling) {
        m_animation.leftDieX += (random(20) + 10) * m_animation.leftDirX * m_animation.rollTick;
        m_animation.rightDieX += (random(20) + 10) * m_animation.rightDirX * m_animation.rollTick;
        m_animation.leftDieY += (random(20) + 10) * m_animation.leftDirY * m_animation.rollTick;
        m_animation.rightDieY += (random(20) + 10) * m_animation.rightDirY * m_animation.rollTick;

        const int xLow = m_animation.rollIsMine ? W / 2 + M + 4 : M;
        const int xHigh
            = m_animation.rollIsMine ? W - M - dieScaled(20) : W / 2 - M - dieScaled(20);
        const int yLow = M + 20;
        const int yHigh = H - M - dieScaled(20);
        bounce(m_animation.leftDieX, m_animation.leftDirX, xLow, xHigh);
        bounce(m_animation.rightDieX, m_animation.rightDirX, xLow, xHigh);
        bounce(m_animation.leftDieY, m_animation.leftDirY, yLow, yHigh);
        bounce(m_animation.rightDieY, m_animation.rightDirY, yLow, yHigh);

        m_view.dieLeft.left = m_animation.leftDieX;
        m_view.dieLeft.top = m_animation.leftDieY;
        m_view.dieRight.left = m_animation.rightDieX;
        m_view.dieRight.top = m_animation.rightDieY;

        // A local throw whose dice wait for the partner's secret rolls on until they come.
        if (m_animation.rollTick < 9 || (m_animation.rollIsMine && m_throwAwaited)) {
            showDice(0, 0);
            if (m_animation.rollTick < 9)
                ++m_animation.rollTick;
            else
                m_animation.rollOverdue = true;
        } else {
            landRoll();
        }
    }
}

void Engine::landRoll()
{
    const int W = m_geometry.boardWidth;
    const int H = m_geometry.boardHeight;
    m_view.dieLeft.top = H / 2 - dieScaled(8);
    m_view.dieRight.top = H / 2 - dieScaled(8);
    m_animation.rollTick = 0;
    m_animation.rollOverdue = false;
    if (m_animation.rollIsMine) {
        m_view.dieLeft.left = (W / 4) * 3 - dieScaled(35);
        m_view.dieRight.left = m_view.dieLeft.left + dieScaled(50);
        showDice(m_dice.leftValue, m_dice.rightValue);
        if (turnState() == TurnState::Play) {
            if (m_dice.autoSelect)
                selectDie(SelectMode::Auto);
            showHint(QStringLiteral("Играй"));
        }
        if (m_game.turn().phase() == TurnPhase::OpeningWait && m_partnerFirstThrown)
            compareFirstThrows();
    } else {
        m_view.dieLeft.left = W / 4 - dieScaled(35);
        m_view.dieRight.left = m_view.dieLeft.left + dieScaled(50);
        showDice(m_dice.partnerLeft, m_dice.partnerRight);
        m_readyForEvent = true;
    }
    m_animation.diceRolling = false;
}

bool Engine::tickMove()
{
    // The move: the checker blinks on its row, changes rows on step 10 and blinks on its
    // new row; 21 steps in all. Source and destination images are looked up at every step.
    if (m_animation.moveAnimating) {
        if (m_animation.moveIsMine && m_dice.dieAttached)
            hidePhantomDie(); // no die is carried while the own move runs
        ++m_animation.moveStep;
        const auto setVisible = [this](int row, bool visible) {
            const int id = topChecker(row);
            if (isValidCheckerId(id))
                m_view.checker[id].visible = visible;
        };
        if (m_smoothMoves && m_animation.moveStep != 10 && m_animation.moveStep != 11
            && m_animation.moveStep != 20 && m_animation.moveStep != 21) {
            slideStep();
            changed();
            return true;
        }
        switch (m_animation.moveStep) {
        case 1:
        case 5:
        case 9:
            setVisible(m_animation.moveFrom, false);
            break;
        case 3:
        case 7:
            setVisible(m_animation.moveFrom, true);
            break;
        case 10:
            showMadeMove();
            if (m_smoothMoves) {
                // The rows the move changed are stacked again; the old row too, should the
                // move have been left undone.
                layoutRow(m_animation.moveFrom);
                m_animation.slideId = 0;
            }
            break;
        case 11:
            if (!m_animation.moveIsMine) {
                const int id = topChecker(m_animation.moveTo);
                if (isValidCheckerId(id)) {
                    m_view.phantomDie.left = m_view.checker[id].left + dieScaled(8);
                    m_view.phantomDie.top = m_view.checker[id].top + dieScaled(8);
                }
            }
            break;
        case 12:
        case 17:
            setVisible(m_animation.moveTo, false);
            break;
        case 14:
        case 19:
            setVisible(m_animation.moveTo, true);
            break;
        case 20:
            if (!m_animation.moveIsMine && turnState() != TurnState::FinishDouble)
                hidePhantomDie();
            break;
        case 21:
            m_animation.moveAnimating = false;
            if (m_animation.moveIsMine)
                releaseMove(m_moveFollowUp);
            else if (!partnerMoveShown())
                return false;
            break;
        default:
            break;
        }
    }
    return true;
}

void Engine::tickHint()
{
    // The hint blinks three times (red, then the status bar's colour), ending red.
    if (m_animation.hintBlinking) {
        ++m_animation.hintTick;
        if (m_animation.hintTick >= 91) {
            m_view.hintColor = QColor(Qt::red);
            m_animation.hintBlinking = false;
        } else {
            const bool shown = ((m_animation.hintTick - 1) / 15) % 2 == 0;
            m_view.hintColor = shown ? QColor(Qt::red) : m_geometry.buttonFace;
        }
    }
}

void Engine::tickGameOver()
{
    // The end-of-game period shows the result, then sets up the next game: on its 74th tick,
    // or, without animation, on the turn of the event loop after the one that showed it.
    if (m_animation.gameOverShowing) {
        ++m_animation.gameOverTick;
        if (m_animation.gameOverTick == 1)
            showHint(turnState() == TurnState::Won ? QStringLiteral("Аз победих!")
                                                   : QStringLiteral("Аз паднах!"));
        if (m_animation.gameOverTick >= (m_animated ? 74 : 2)) {
            m_animation.gameOverShowing = false;
            startNextGame();
        }
    }
}

void Engine::tickShake()
{
    const int W = m_geometry.boardWidth;
    const int H = m_geometry.boardHeight;
    // After a resignation the board jumps up and down five times each, beeping, and the
    // checkers fly to random places.
    if (m_animation.shaking) {
        ++m_animation.shakeTick;
        host().beep();
        const auto scatter = [this, W, H] {
            for (int id = 1; id <= CheckerIdCount; ++id) {
                m_view.checker[id].top = random(H) + 1;
                m_view.checker[id].left = random(W) + 1;
            }
        };
        if (m_animation.shakeTick <= 41 && m_animation.shakeTick % 10 == 1) {
            m_view.tablePos.setY(-20 - random(40));
            m_view.tablePos.setX(random(100) - 50);
            scatter();
        } else if (m_animation.shakeTick <= 46 && m_animation.shakeTick % 10 == 6) {
            m_view.tablePos.setY(random(40) + 20);
            m_view.tablePos.setX(random(100) - 50);
            scatter();
        } else if (m_animation.shakeTick == 56) {
            m_animation.shaking = false;
            m_view.tablePos = QPoint(1, 1);
        }
    }
}

bool Engine::partnerMoveShown()
{
    m_readyForEvent = true;
    if (m_game.partnerTrayCount() >= 15) {
        endGame(false);
        return false;
    }
    return true;
}

void Engine::work()
{
    // The link's work first; nothing else once the session has ended.
    if (!tickLinkWork()) {
        switchTimer(false);
        changed();
        return;
    }
    tickPendingResignation();
    tickGameOver();
    // Every partner event that can be taken now, in order.
    while (m_eventsPending && m_readyForEvent && turnState() == TurnState::Waiting
        && m_end.nextGame != NextGameRecord::Awaited && !m_eventQueue.empty()) {
        const size_t queued = m_eventQueue.size();
        processEvent();
        if (m_eventQueue.size() == queued)
            break;
    }
    switchTimer(workDue());
    changed();
}

bool Engine::workDue() const
{
    return m_showHelpPending || m_link.rejectPending || m_link.disconnectPending
        || m_animation.gameOverShowing || m_end.nextGameResigned
        || (m_eventsPending && m_readyForEvent && turnState() == TurnState::Waiting
            && m_end.nextGame != NextGameRecord::Awaited && !m_eventQueue.empty());
}

void Engine::tickPartnerEvent()
{
    // One partner event, when the partner's turn is being played back and nothing blocks.
    if (m_eventsPending && m_readyForEvent && turnState() == TurnState::Waiting)
        processEvent();
}

void Engine::slideStep()
{
    // Steps 1 to 9 slide the checker a tenth of the way each; step 10 lays it on its row.
    // The steps after it leave it lying there (no blinking).
    const int step = m_animation.moveStep;
    if (step > 9)
        return;
    if (step == 1) {
        const int from = m_animation.moveFrom;
        const int to = m_animation.moveTo;
        const int id = topChecker(from);
        if (!isValidCheckerId(id) || !isValidRow(to)) {
            m_animation.slideId = 0;
            return;
        }
        // Where the checker will lie: on top of the destination's stack, or alone at the
        // bottom of a point where it hits a lone partner checker.
        const int count = checkerCount(to);
        const int bottom = m_board[to].slot(1);
        const bool hits = count == 1 && isValidCheckerId(bottom) && isMine(bottom) != isMine(id)
            && m_game.mode() != GameMode::Tapa && to <= model::PointCount;
        m_animation.slideId = id;
        m_animation.slideFrom = QPoint(m_view.checker[id].left, m_view.checker[id].top);
        m_animation.slideTo = hits ? stackedPlace(to, 0, 1) : stackedPlace(to, count, count + 1);
    }
    const int id = m_animation.slideId;
    if (!isValidCheckerId(id))
        return;
    const QPoint at
        = m_animation.slideFrom + (m_animation.slideTo - m_animation.slideFrom) * step / 10;
    m_view.checker[id].left = at.x();
    m_view.checker[id].top = at.y();
    m_view.checker[id].visible = true;
}

void Engine::discardAnimations()
{
    // The session is over: a throw, a move, the end-of-game period and the shake of the old
    // game must not run on into the next session's board. A move cut off before its step 10
    // stays shown where it started (the next session lays out its own position).
    m_animation.pictureBehind = false;
    if (m_animation.moveAnimating) {
        for (int id = 1; id <= CheckerIdCount; ++id)
            m_view.checker[id].visible = true;
    }
    m_animation.diceRolling = false;
    m_animation.rollTick = 0;
    m_animation.rollOverdue = false;
    if (m_animation.moveAnimating && m_smoothMoves && m_animation.moveStep < 10)
        layoutRow(m_animation.moveFrom); // the sliding checker goes back to its row
    m_animation.slideId = 0;
    m_animation.moveAnimating = false;
    m_animation.moveStep = 0;
    m_animation.gameOverShowing = false;
    m_animation.gameOverTick = 0;
    if (m_animation.shaking) {
        m_animation.shaking = false;
        m_animation.shakeTick = 0;
        m_view.tablePos = QPoint(1, 1);
    }
    hidePhantomDie();
    m_end.nextGame = NextGameRecord::NotYet;
    m_end.oldGameEvents = 0;
    m_end.nextGameResigned = false;
    m_end.myResignation = false;
    m_end.partnerResignation = false;
    changed();
}

} // namespace tabla
