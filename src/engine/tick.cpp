// The tick: one step of every running animation, the link work other handlers leave for it,
// and at most one partner event. The game window's timer calls tick every
// 16 ms; all durations are counts of ticks. The timer runs while anything animates or waits
// and switches itself off otherwise.
#include "engine.h"
#include "partnermoves.h"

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
    const int W = boardWidth;
    const int H = boardHeight;
    const int M = boardMargin;

    // First-run help.
    if (showHelpPending) {
        showHelpPending = false;
        host().showHelp();
        switchTimer(false);
    }

    // An extra incoming connection is closed.
    if (link.rejectPending) {
        link.rejectPending = false;
        host().closeNewestIncoming();
    }

    // The link was lost: the session ends and nothing else happens in this tick.
    if (link.disconnectPending) {
        link.disconnectPending = false;
        host().endSession();
        changed();
        return;
    }

    // The partner resigned its new game while this copy was finishing the last one; the
    // last game has been set up since (on an earlier tick), so the resignation is taken now.
    if (m_end.nextGameResigned && !gameOverShowing) {
        m_end.nextGameResigned = false;
        takeResignation();
    }

    // The throw: nine ticks of random faces on dice that fly faster and faster and bounce
    // off the edges of their half, then the dice land on the tenth.
    if (diceRolling) {
        leftDieX += (random(20) + 10) * leftDirX * rollTick;
        rightDieX += (random(20) + 10) * rightDirX * rollTick;
        leftDieY += (random(20) + 10) * leftDirY * rollTick;
        rightDieY += (random(20) + 10) * rightDirY * rollTick;

        const int xLow = rollIsMine ? W / 2 + M + 4 : M;
        const int xHigh = rollIsMine ? W - M - 20 : W / 2 - M - 20;
        const int yLow = M + 20;
        const int yHigh = H - M - 20;
        bounce(leftDieX, leftDirX, xLow, xHigh);
        bounce(rightDieX, rightDirX, xLow, xHigh);
        bounce(leftDieY, leftDirY, yLow, yHigh);
        bounce(rightDieY, rightDirY, yLow, yHigh);

        view.dieLeft.left = leftDieX;
        view.dieLeft.top = leftDieY;
        view.dieRight.left = rightDieX;
        view.dieRight.top = rightDieY;

        if (rollTick < 9) {
            showDice(0, 0);
            ++rollTick;
        } else {
            view.dieLeft.top = H / 2 - 8;
            view.dieRight.top = H / 2 - 8;
            rollTick = 0;
            if (rollIsMine) {
                view.dieLeft.left = (W / 4) * 3 - 35;
                view.dieRight.left = view.dieLeft.left + 50;
                showDice(leftValue, rightValue);
                if (turnState() == TurnState::Play) {
                    if (autoSelect)
                        selectDie(SelectMode::Auto);
                    showHint(QStringLiteral("Играй"));
                }
                if (m_turn.phase() == TurnPhase::OpeningWait && partnerFirstThrown)
                    compareFirstThrows();
            } else {
                view.dieLeft.left = W / 4 - 35;
                view.dieRight.left = view.dieLeft.left + 50;
                showDice(partnerLeft, partnerRight);
                readyForEvent = true;
            }
            diceRolling = false;
        }
    }

    // The move: the checker blinks on its row, changes rows on step 10 and blinks on its
    // new row; 21 steps in all. Source and destination images are looked up at every step.
    if (moveAnimating) {
        if (moveIsMine && dieAttached)
            hidePhantomDie(); // no die is carried while the own move runs
        ++moveStep;
        const auto setVisible = [this](int row, bool visible) {
            const int id = topChecker(row);
            if (isValidCheckerId(id))
                view.checker[id].visible = visible;
        };
        switch (moveStep) {
        case 1:
        case 5:
        case 9:
            setVisible(moveFrom, false);
            break;
        case 3:
        case 7:
            setVisible(moveFrom, true);
            break;
        case 10:
            applyMove();
            break;
        case 11:
            if (!moveIsMine) {
                const int id = topChecker(moveTo);
                if (isValidCheckerId(id)) {
                    view.phantomDie.left = view.checker[id].left + 8;
                    view.phantomDie.top = view.checker[id].top + 8;
                }
            }
            break;
        case 12:
        case 17:
            setVisible(moveTo, false);
            break;
        case 14:
        case 19:
            setVisible(moveTo, true);
            break;
        case 20:
            if (!moveIsMine && turnState() != TurnState::FinishDouble)
                hidePhantomDie();
            break;
        case 21:
            moveAnimating = false;
            if (moveIsMine) {
                afterMyMove();
            } else {
                readyForEvent = true;
                if (checkerCount(PartnerTray) >= 15) {
                    endGame(false);
                    changed();
                    return;
                }
            }
            break;
        default:
            break;
        }
    }

    // The hint blinks three times (red, then the status bar's colour), ending red.
    if (hintBlinking) {
        ++hintTick;
        if (hintTick >= 91) {
            view.hintColor = QColor(Qt::red);
            hintBlinking = false;
        } else {
            const bool shown = ((hintTick - 1) / 15) % 2 == 0;
            view.hintColor = shown ? QColor(Qt::red) : buttonFace;
        }
    }

    // The end-of-game period shows the result, then sets up the next game.
    if (gameOverShowing) {
        ++gameOverTick;
        if (gameOverTick == 1)
            showHint(
                turnState() == TurnState::Won ? QStringLiteral("Аз победих!") : QStringLiteral("Аз паднах!"));
        if (gameOverTick == 74) {
            gameOverShowing = false;
            startNextGame();
        }
    }

    // After a resignation the board jumps up and down five times each, beeping, and the
    // checkers fly to random places.
    if (shaking) {
        ++shakeTick;
        host().beep();
        const auto scatter = [this, W, H] {
            for (int id = 1; id <= CheckerIdCount; ++id) {
                view.checker[id].top = random(H) + 1;
                view.checker[id].left = random(W) + 1;
            }
        };
        if (shakeTick <= 41 && shakeTick % 10 == 1) {
            view.tablePos.setY(-20 - random(40));
            view.tablePos.setX(random(100) - 50);
            scatter();
        } else if (shakeTick <= 46 && shakeTick % 10 == 6) {
            view.tablePos.setY(random(40) + 20);
            view.tablePos.setX(random(100) - 50);
            scatter();
        } else if (shakeTick == 56) {
            shaking = false;
            view.tablePos = QPoint(1, 1);
        }
    }

    // One partner event, when the partner's turn is being played back and nothing blocks.
    if (eventsPending && readyForEvent && turnState() == TurnState::Waiting)
        processEvent();

    if (!moveAnimating && !diceRolling && !hintBlinking && !link.disconnectPending
        && !gameOverShowing && !shaking && !eventsPending && !m_end.nextGameResigned)
        switchTimer(false);

    changed();
}

void Engine::discardAnimations()
{
    // The session is over: a throw, a move, the end-of-game period and the shake of the old
    // game must not run on into the next session's board.
    if (moveAnimating) {
        for (int id = 1; id <= CheckerIdCount; ++id)
            view.checker[id].visible = true;
    }
    diceRolling = false;
    rollTick = 0;
    moveAnimating = false;
    moveStep = 0;
    gameOverShowing = false;
    gameOverTick = 0;
    if (shaking) {
        shaking = false;
        shakeTick = 0;
        view.tablePos = QPoint(1, 1);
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
