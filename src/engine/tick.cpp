// The tick: one step of every running animation, the link work other handlers leave for it,
// and at most one partner event. The game window's timer calls ExecutionTimerTimer every
// 16 ms; all durations are counts of ticks. The timer runs while anything animates or waits
// and switches itself off otherwise.
#include "engine.h"
#include "partnermoves.h"

namespace tabla {

namespace {

// Keeps a rolling die coordinate inside [low, high]; at an edge it stops there and turns.
void Bounce(qint32 &value, qint32 &direction, int low, int high)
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

void Engine::ExecutionTimerTimer()
{
    const int W = BoardWidth;
    const int H = BoardHeight;
    const int M = BoardMargin;

    // First-run help.
    if (ShowHelpPending) {
        ShowHelpPending = false;
        host().showHelp();
        SwitchTimer(false);
    }

    // An extra incoming connection is closed.
    if (Link.RejectPending) {
        Link.RejectPending = false;
        host().closeNewestIncoming();
    }

    // The link was lost: the session ends and nothing else happens in this tick.
    if (Link.DisconnectPending) {
        Link.DisconnectPending = false;
        host().endSession();
        changed();
        return;
    }

    // The partner resigned its new game while this copy was finishing the last one; the
    // last game has been set up since (on an earlier tick), so the resignation is taken now.
    if (NewGameResigned && !GameOverShowing) {
        NewGameResigned = false;
        TakeResignation(*this);
    }

    // The throw: nine ticks of random faces on dice that fly faster and faster and bounce
    // off the edges of their half, then the dice land on the tenth.
    if (DiceRolling) {
        LeftDieX += (Random(20) + 10) * LeftDirX * RollTick;
        RightDieX += (Random(20) + 10) * RightDirX * RollTick;
        LeftDieY += (Random(20) + 10) * LeftDirY * RollTick;
        RightDieY += (Random(20) + 10) * RightDirY * RollTick;

        const int xLow = RollIsMine ? W / 2 + M + 4 : M;
        const int xHigh = RollIsMine ? W - M - 20 : W / 2 - M - 20;
        const int yLow = M + 20;
        const int yHigh = H - M - 20;
        Bounce(LeftDieX, LeftDirX, xLow, xHigh);
        Bounce(RightDieX, RightDirX, xLow, xHigh);
        Bounce(LeftDieY, LeftDirY, yLow, yHigh);
        Bounce(RightDieY, RightDirY, yLow, yHigh);

        View.DieLeft.Left = LeftDieX;
        View.DieLeft.Top = LeftDieY;
        View.DieRight.Left = RightDieX;
        View.DieRight.Top = RightDieY;

        if (RollTick < 9) {
            ShowDice(0, 0);
            ++RollTick;
        } else {
            View.DieLeft.Top = H / 2 - 8;
            View.DieRight.Top = H / 2 - 8;
            RollTick = 0;
            if (RollIsMine) {
                View.DieLeft.Left = (W / 4) * 3 - 35;
                View.DieRight.Left = View.DieLeft.Left + 50;
                ShowDice(LeftValue, RightValue);
                if (TurnState == tsPlay) {
                    if (AutoSelect)
                        SelectDie(sdAuto);
                    ShowHint(QStringLiteral("Играй"));
                }
                if (TurnState == tsWaiting && FirstThrowPhase && PartnerFirstThrown)
                    CompareFirstThrows();
            } else {
                View.DieLeft.Left = W / 4 - 35;
                View.DieRight.Left = View.DieLeft.Left + 50;
                ShowDice(PartnerLeft, PartnerRight);
                ReadyForEvent = true;
            }
            DiceRolling = false;
        }
    }

    // The move: the checker blinks on its row, changes rows on step 10 and blinks on its
    // new row; 21 steps in all. Source and destination images are looked up at every step.
    if (MoveAnimating) {
        if (MoveIsMine && DieAttached)
            HidePhantomDie(); // no die is carried while the own move runs
        ++MoveStep;
        const auto setVisible = [this](int row, bool visible) {
            const int id = TopChecker(row);
            if (IsValidCheckerId(id))
                View.Checker[id].Visible = visible;
        };
        switch (MoveStep) {
        case 1:
        case 5:
        case 9:
            setVisible(MoveFrom, false);
            break;
        case 3:
        case 7:
            setVisible(MoveFrom, true);
            break;
        case 10:
            ApplyMove();
            break;
        case 11:
            if (!MoveIsMine) {
                const int id = TopChecker(MoveTo);
                if (IsValidCheckerId(id)) {
                    View.PhantomDie.Left = View.Checker[id].Left + 8;
                    View.PhantomDie.Top = View.Checker[id].Top + 8;
                }
            }
            break;
        case 12:
        case 17:
            setVisible(MoveTo, false);
            break;
        case 14:
        case 19:
            setVisible(MoveTo, true);
            break;
        case 20:
            if (!MoveIsMine && TurnState != tsFinishDouble)
                HidePhantomDie();
            break;
        case 21:
            MoveAnimating = false;
            if (MoveIsMine) {
                AfterMyMove();
            } else {
                ReadyForEvent = true;
                if (CheckerCount(PartnerTray) >= 15) {
                    EndGame(false);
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
    if (HintBlinking) {
        ++HintTick;
        if (HintTick >= 91) {
            View.HintColor = QColor(Qt::red);
            HintBlinking = false;
        } else {
            const bool shown = ((HintTick - 1) / 15) % 2 == 0;
            View.HintColor = shown ? QColor(Qt::red) : ButtonFace;
        }
    }

    // The end-of-game period shows the result, then sets up the next game.
    if (GameOverShowing) {
        ++GameOverTick;
        if (GameOverTick == 1)
            ShowHint(
                TurnState == tsWon ? QStringLiteral("Аз победих!") : QStringLiteral("Аз паднах!"));
        if (GameOverTick == 74) {
            GameOverShowing = false;
            StartNextGame();
        }
    }

    // After a resignation the board jumps up and down five times each, beeping, and the
    // checkers fly to random places.
    if (Shaking) {
        ++ShakeTick;
        host().beep();
        const auto scatter = [this, W, H] {
            for (int id = 1; id <= CheckerIdCount; ++id) {
                View.Checker[id].Top = Random(H) + 1;
                View.Checker[id].Left = Random(W) + 1;
            }
        };
        if (ShakeTick <= 41 && ShakeTick % 10 == 1) {
            View.TablePos.setY(-20 - Random(40));
            View.TablePos.setX(Random(100) - 50);
            scatter();
        } else if (ShakeTick <= 46 && ShakeTick % 10 == 6) {
            View.TablePos.setY(Random(40) + 20);
            View.TablePos.setX(Random(100) - 50);
            scatter();
        } else if (ShakeTick == 56) {
            Shaking = false;
            View.TablePos = QPoint(1, 1);
        }
    }

    // One partner event, when the partner's turn is being played back and nothing blocks.
    if (EventsPending && ReadyForEvent && TurnState == tsWaiting)
        ProcessEvent();

    if (!MoveAnimating && !DiceRolling && !HintBlinking && !Link.DisconnectPending
        && !GameOverShowing && !Shaking && !EventsPending && !NewGameResigned)
        SwitchTimer(false);

    changed();
}

void Engine::DiscardAnimations()
{
    // The session is over: a throw, a move, the end-of-game period and the shake of the old
    // game must not run on into the next session's board.
    if (MoveAnimating) {
        for (int id = 1; id <= CheckerIdCount; ++id)
            View.Checker[id].Visible = true;
    }
    DiceRolling = false;
    RollTick = 0;
    MoveAnimating = false;
    MoveStep = 0;
    GameOverShowing = false;
    GameOverTick = 0;
    if (Shaking) {
        Shaking = false;
        ShakeTick = 0;
        View.TablePos = QPoint(1, 1);
    }
    HidePhantomDie();
    NewGameReceived = false;
    NewGameAwaited = false;
    OldGameEvents = 0;
    NewGameResigned = false;
    MyResignation = false;
    PartnerResignation = false;
    changed();
}

} // namespace tabla
