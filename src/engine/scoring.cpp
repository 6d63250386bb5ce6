// Game end, resignation and scoring.
//
// A won game is worth 1 point, or 2 and a mars when the loser has borne off nothing. A week
// is a match to 7 points; its winner's week counter rises and the four week counters start
// again from 0. The mixed series move to the next game after every game. The score lives for
// the whole run of the program.
#include "engine.h"
#include "partnermoves.h"

namespace tabla {

namespace {

QString ScoreText(quint8 mine, quint8 partners)
{
    return QStringLiteral("%1:%2").arg(mine).arg(partners);
}

} // namespace

void Engine::EndGame(bool won)
{
    TurnState = won ? tsWon : tsLost;
    HidePhantomDie();
    // The game is decided: a resignation now would score it a second time.
    View.ResignEnabled = false;
    GameOverTick = 0;
    GameOverShowing = true;
    SwitchTimer(true);
}

void Engine::FinishGame(bool won)
{
    // A mars is decided by the loser's tray, and each copy decides from its own board. Every
    // move the partner copy has heard of must therefore count here too: a move whose
    // animation has not reached the board yet is applied at once, and when the partner
    // resigned, so are its moves still queued (it sent them all before its "t").
    if (MoveAnimating && MoveStep < 10) {
        ApplyMove();
        MoveStep = 10; // applied: counted once
    }
    if (won)
        ApplyAnnouncedPartnerMoves(*this, EventQueue.size());
    if (MoveAnimating) {
        for (int id = 1; id <= CheckerIdCount; ++id)
            View.Checker[id].Visible = true;
    }
    // The animations stop where they are.
    EventsPending = false;
    MoveAnimating = false;
    DiceRolling = false;
    ClearHint();
    ClearEvents();
    View.ResignEnabled = false;
    ShakeTick = 0;
    Shaking = true;
    EndGame(won);
}

void Engine::StartNextGame()
{
    MyResignation = false;
    PartnerResignation = false;
    View.ResignCaption = QStringLiteral("Отказвам се с марс");
    View.ResignEnabled = true;

    const auto resetWeek = [this] {
        MyWeekPoints = PartnerWeekPoints = 0;
        MyWeekMars = PartnerWeekMars = 0;
    };

    // Score the finished game: a mars when the loser's tray is empty.
    if (TurnState == tsWon) {
        if (CheckerCount(PartnerTray) >= 1) {
            ++MyWeekPoints;
        } else {
            MyWeekPoints += 2;
            ++MyWeekMars;
            ++MyMars;
        }
    }
    if (MyWeekPoints >= 7) {
        ++MyWeeks;
        resetWeek();
    }
    if (TurnState == tsLost) {
        if (CheckerCount(MyTray) >= 1) {
            ++PartnerWeekPoints;
        } else {
            PartnerWeekPoints += 2;
            ++PartnerWeekMars;
            ++PartnerMars;
        }
    }
    if (PartnerWeekPoints >= 7) {
        ++PartnerWeeks;
        resetWeek();
    }

    // The mixed series move on to the next game.
    if (GameName == ToWire(GameNames[0]))
        GameMode = GameMode == gmTapa ? gmTabla : TGameMode(GameMode + 1);
    if (GameName == ToWire(GameNames[1]))
        GameMode = GameMode == gmChelebi ? gmTabla : TGameMode(GameMode + 1);
    View.GameNameLabel = ShortLabel(GameMode);

    View.ResultLabel = ScoreText(MyWeeks, PartnerWeeks);
    View.MarsLabel = ScoreText(MyMars, PartnerMars);
    View.Result7Label = ScoreText(MyWeekPoints, PartnerWeekPoints);
    View.Mars7Label = ScoreText(MyWeekMars, PartnerWeekMars);

    // The winner's "s" and the loser's end of the period can come in either order. When the
    // "s" came first it already dropped the old game's events (or counted the last moves it
    // found queued, which have been played back since), and whatever follows it is the
    // winner's new game: keep it.
    const bool lost = TurnState == tsLost;
    if (lost && NewGameReceived) {
        for (; OldGameEvents > 0 && !EventQueue.empty(); --OldGameEvents)
            EventQueue.pop_front();
        OldGameEvents = 0;
        NewGameReceived = false;
    } else {
        ClearEvents();
        NewGameReceived = false;
        NewGameAwaited = lost;
    }

    SetupBoard();
    FirstTurn = true;
    // Games after the first have no opening throws. A game given up before this copy had
    // compared the opening throws must not leave it in the opening phase: its first throw
    // would go out as an opening throw, and both copies would wait for each other.
    FirstThrowPhase = false;
    MyFirstThrown = false;
    PartnerFirstThrown = false;

    // The winner begins the next game with a throw; there are no opening throws.
    if (lost) {
        TurnState = tsWaiting;
        ReadyForEvent = true;
        ShowHint(QStringLiteral("Той играе"));
    } else {
        SendNewGame();
        TurnState = tsThrow;
        ShowHint(QStringLiteral("Хвърляй"));
    }
}

void Engine::ThrowTableButtonClick()
{
    // The window only offers the button while it is enabled.
    if (!View.ResignEnabled)
        return;
    host().focusAutoAttach();
    FinishGame(false);
    MyResignation = true;
    SendResign();
    changed();
}

} // namespace tabla
