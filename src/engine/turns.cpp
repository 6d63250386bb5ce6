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

bool IsGulbaraLike(TGameMode mode)
{
    return mode == gmGulbara || mode == gmChelebi;
}

// Repaints one die with its value, active when it may be chosen.
void RepaintDie(Engine &e, bool left)
{
    if (left)
        e.DrawDie(e.View.DieLeft, e.LeftValue, e.LeftPlayable);
    else
        e.DrawDie(e.View.DieRight, e.RightValue, e.RightPlayable);
}

} // namespace

bool PartnerMoveFits(const Engine &e, int from, int to)
{
    if (!IsValidRow(from) || !IsPartners(e.TopChecker(from)))
        return false;
    if (to == from)
        return false;
    if (to == PartnerTray)
        return e.CheckerCount(to) < SlotCount;
    if (to < 1 || to > 24)
        return false;
    const int count = e.CheckerCount(to);
    if (count == 0 || IsPartners(e.TopChecker(to)))
        return count < SlotCount; // empty, or the partner's own point
    // Local checkers on top: only a lone one, hit (or pinned in Tapa); never in Gulbara.
    return e.GameMode != gmGulbara && count == 1;
}

void ApplyAnnouncedPartnerMoves(Engine &e, size_t count)
{
    if (e.MoveAnimating && !e.MoveIsMine && e.MoveStep < 10) {
        e.ApplyMove();
        e.MoveStep = 10;
    }
    count = std::min(count, e.EventQueue.size());
    for (size_t i = 0; i < count; ++i) {
        const TRemoteEvent &event = e.EventQueue[i];
        if (event.Kind != evMove)
            continue;
        const int from = e.MapPartnerFrom(event.Value1);
        const int to = e.MapPartnerTo(event.Value2);
        if (!PartnerMoveFits(e, from, to))
            continue;
        e.MoveFrom = from;
        e.MoveTo = to;
        e.MoveIsMine = false;
        e.ApplyMove();
    }
}

// Session start ------------------------------------------------------------------------------

void Engine::StartSession()
{
    // Anything still animated from an earlier session must not reach the new board.
    DiscardAnimations();
    SessionActive = true;
    View.ResignCaption = QStringLiteral("Отказвам се с марс");
    host().setChatEnabled(true);
    ClearEvents();

    // Both dice stand on the local half showing a 6.
    const int W = BoardWidth;
    const int H = BoardHeight;
    View.DieLeft.Left = (W / 4) * 3 - 22;
    View.DieRight.Left = View.DieLeft.Left + 22;
    View.DieLeft.Top = H / 2 - 8;
    View.DieRight.Top = H / 2 - 8;
    View.DieLeft.Visible = true;
    View.DieRight.Visible = true;
    DrawDie(View.DieLeft, 6, true);
    DrawDie(View.DieRight, 6, true);

    HidePhantomDie();
    Link.LocalHangUp = false;
    Link.LinkClosed = false;
    // A close reported before this session began (a failed attempt, an earlier connection)
    // is not this session's: left pending, it would end the new session on its first tick.
    Link.DisconnectPending = false;
    AutoSelect = AutoAttachChecked;

    TurnState = tsThrow;
    FirstThrowPhase = true;
    FirstTurn = true;
    ReadyForEvent = true;
    NewGameReceived = false;
    NewGameAwaited = false;

    CreateCheckers();
    SetupBoard();
    ShowHint(QStringLiteral("Хвърляй"));
    changed();
}

// Throws ----------------------------------------------------------------------------------------

void Engine::ThrowDice()
{
    // The local throw flies in from the lower right corner.
    LeftDieX = RightDieX = BoardWidth - BoardMargin - 100;
    LeftDieY = RightDieY = BoardHeight - BoardMargin;
    LeftDirX = LeftDirY = RightDirX = RightDirY = -1;

    LeftValue = RollDie();
    RightValue = RollDie();
    if (RightValue > LeftValue)
        std::swap(LeftValue, RightValue);

    if (FirstThrowPhase) {
        TurnState = tsWaiting;
        MyFirstThrown = true;
    }
    SendThrow();

    IsDouble = LeftValue == RightValue;
    LeftUsed = RightUsed = false;
    LeftSelected = RightSelected = false;
    LeftPlayable = IsPlayable(LeftValue);
    RightPlayable = IsPlayable(RightValue);

    if ((LeftPlayable || RightPlayable) && !FirstThrowPhase) {
        TurnState = tsPlay;
    } else {
        TurnState = tsWaiting;
        if (FirstThrowPhase) {
            ShowHint(QStringLiteral("Почакай!"));
        } else {
            PassTurn();
            ShowHint(QStringLiteral("Геле-той играе!"));
        }
    }

    MovesPlayed = 0;
    RollTick = 0;
    RollIsMine = true;
    DiceRolling = true;
    SwitchTimer(true);
}

void Engine::CompareFirstThrows()
{
    View.ReadyColor = rcYellow;
    const int mine = LeftValue + RightValue;
    const int partners = PartnerLeft + PartnerRight;
    if (mine > partners) {
        // The local player plays the dice of the opening throw.
        FirstThrowPhase = false;
        if (AutoSelect)
            SelectDie(sdLeft);
        ShowHint(QStringLiteral("Играй"));
        TurnState = tsPlay;
        View.ResignEnabled = true;
    } else if (mine < partners) {
        ShowHint(QStringLiteral("Той играе"));
        View.ResignEnabled = true;
        FirstThrowPhase = false;
        TurnState = tsWaiting;
    } else {
        TurnState = tsThrow;
        PartnerFirstThrown = false;
        MyFirstThrown = false;
        ShowHint(QStringLiteral("Равни-хвърляй"));
    }
}

void Engine::StartPartnerRoll()
{
    // The partner's throw flies in from the upper left corner.
    LeftDieX = RightDieX = BoardMargin + 100;
    LeftDieY = RightDieY = BoardMargin;
    LeftDirX = LeftDirY = RightDirX = RightDirY = 1;
    RollTick = 0;
    RollIsMine = false;
    DiceRolling = true;
    SwitchTimer(true);
    host().beep();
}

// The die on the pointer ------------------------------------------------------------------------

void Engine::SelectDie(quint8 mode)
{
    HidePhantomDie();
    switch (mode) {
    case sdLeft:
    case sdRight: {
        View.PhantomDie.Left = PointerX - 10;
        View.PhantomDie.Top = PointerY - 26;
        const bool left = mode == sdLeft;
        SelectedValue = left ? LeftValue : RightValue;
        LeftSelected = left;
        RightSelected = !left;
        DrawDie(View.PhantomDie, SelectedValue, true);
        DieAttached = true;
        View.PhantomDie.Visible = true;
        break;
    }
    case sdAuto:
        if (LeftPlayable)
            SelectDie(sdLeft);
        else if (RightPlayable)
            SelectDie(sdRight);
        break;
    case sdPartnerMove: {
        // The partner's die only marks its moving checker; nothing is attached.
        const int id = TopChecker(MoveFrom);
        if (IsValidCheckerId(id)) {
            View.PhantomDie.Left = View.Checker[id].Left + 8;
            View.PhantomDie.Top = View.Checker[id].Top + 8;
        }
        DrawDie(View.PhantomDie, PartnerMoveDie, true);
        View.PhantomDie.Visible = true;
        break;
    }
    default:
        break;
    }
}

void Engine::HidePhantomDie()
{
    DieAttached = false;
    View.PhantomDie.Visible = false;
}

// Moves -------------------------------------------------------------------------------------------

void Engine::StartMyMove()
{
    MoveFrom = ClickedRow;
    MoveTo = TargetRow(ClickedRow, SelectedValue);
    MoveUsesLeft = LeftSelected;
    MoveUsesRight = RightSelected;
    MoveStep = 0;
    MoveAnimating = true;
    MoveIsMine = true;
    SwitchTimer(true);
    // The partner hears of the move when its animation starts.
    SendMove();
}

void Engine::StartPartnerMove(int from, int to)
{
    MoveFrom = MapPartnerFrom(from);
    MoveTo = MapPartnerTo(to);
    SelectDie(sdPartnerMove);
    MoveIsMine = false;
    MoveStep = 0;
    MoveAnimating = true;
    SwitchTimer(true);
}

void Engine::ApplyMove()
{
    // Local moves passed CanMove and partner moves PartnerMoveFits; a move that does not fit
    // the board any more is left undone rather than written outside a row.
    if (!IsValidRow(MoveFrom) || !IsValidRow(MoveTo) || MoveFrom == MoveTo
        || CheckerCount(MoveFrom) == 0)
        return;

    // A hit takes the only checker of the destination (slot 1) to the bar; in Tapa the
    // arriving checker pins it instead.
    const int bottom = Board[MoveTo].slot(1);
    const bool hitByMe = MoveIsMine && IsPartners(bottom);
    const bool hitByPartner = !MoveIsMine && IsMine(bottom);
    if (GameMode != gmTapa && (hitByMe || hitByPartner)) {
        const int bar = hitByMe ? PartnerBar : MyBar;
        if (CheckerCount(MoveTo) != 1 || CheckerCount(bar) >= SlotCount)
            return;
        Board[bar].slot(CheckerCount(bar) + 1) = quint8(bottom);
        Board[MoveTo].slot(1) = 0;
        LayoutRow(MoveTo);
        LayoutRow(bar);
    }

    const int fromSlot = CheckerCount(MoveFrom);
    const int toSlot = CheckerCount(MoveTo) + 1;
    if (toSlot > SlotCount)
        return;
    Board[MoveTo].slot(toSlot) = Board[MoveFrom].slot(fromSlot);
    Board[MoveFrom].slot(fromSlot) = 0;
    LayoutRow(MoveFrom);
    LayoutRow(MoveTo);
    host().beep();
}

void Engine::AfterMyMove()
{
    if (CheckerCount(MyTray) >= 15) {
        EndGame(true);
        return;
    }
    if (CheckerCount(MyTray) >= 1)
        View.ResignCaption = QStringLiteral("Отказвам се");

    const bool gulbaraLike = IsGulbaraLike(GameMode);
    if (gulbaraLike) {
        // What a partner that finishes this double must start its own bookkeeping from.
        DoubleValue = LeftValue;
        DoubleSnapshot = { LeftUsed, RightUsed, MoveUsesLeft, MoveUsesRight };
    }

    ++MovesPlayed;

    // Book the die the move started with.
    if (MoveUsesLeft) {
        LeftPlayable = false;
        LeftUsed = true;
        DrawDie(View.DieLeft, LeftValue, false);
    }
    if (MoveUsesRight) {
        RightPlayable = false;
        RightUsed = true;
        DrawDie(View.DieRight, RightValue, false);
    }
    // A click on the other die while the move was shown chose it for the next move; the
    // choice is taken up below once the bookkeeping is done, if that die is still playable.
    const bool chosenLeft = LeftSelected && !MoveUsesLeft;
    const bool chosenRight = RightSelected && !MoveUsesRight;
    LeftSelected = RightSelected = false;

    // The move may have opened or closed the other die.
    if (!LeftUsed && (!LeftPlayable || RightUsed)) {
        LeftPlayable = IsPlayable(LeftValue);
        RepaintDie(*this, true);
    }
    if (!RightUsed && (!RightPlayable || LeftUsed)) {
        RightPlayable = IsPlayable(RightValue);
        RepaintDie(*this, false);
    }

    if (!IsDouble && !LeftPlayable && !RightPlayable) {
        PassTurn();
        return;
    }

    // Stuck in the middle of a double: Tabla and Tapa pass; Gulbara and Chelebi pass in the
    // first turn and otherwise hand the rest to the partner; a copy finishing the partner's
    // double never hands it back but throws.
    const auto stuckInDouble = [this, gulbaraLike] {
        if (!gulbaraLike) {
            PassTurn();
            return;
        }
        if (TurnState == tsPlay) {
            if (FirstTurn)
                PassTurn();
            else
                HandOverDouble();
            FirstTurn = false;
        } else {
            TurnState = tsThrow;
            ShowHint(QStringLiteral("Хвърляй"));
        }
    };

    if (IsDouble && LeftUsed && RightUsed) {
        if (MovesPlayed == 4) {
            if (!gulbaraLike || FirstTurn) {
                PassTurn();
                return;
            }
            // The next higher double follows, up to 6-6.
            ++LeftValue;
            if (LeftValue == 7) {
                if (TurnState == tsPlay) {
                    PassTurn();
                } else {
                    TurnState = tsThrow;
                    ShowHint(QStringLiteral("Хвърляй"));
                }
                return;
            }
            RightValue = LeftValue;
            LeftUsed = RightUsed = false;
            LeftPlayable = RightPlayable = IsPlayable(LeftValue);
            RepaintDie(*this, true);
            RepaintDie(*this, false);
            if (!LeftPlayable) {
                if (TurnState == tsPlay) {
                    HandOverDouble();
                } else {
                    TurnState = tsThrow;
                    ShowHint(QStringLiteral("Хвърляй"));
                }
                return;
            }
            MovesPlayed = 0;
        }
        if (MovesPlayed == 2) {
            // The first pair is played: both dice are released for the second.
            LeftUsed = RightUsed = false;
            LeftPlayable = RightPlayable = IsPlayable(LeftValue);
            if (!LeftPlayable) {
                stuckInDouble();
                return;
            }
            DrawDie(View.DieLeft, LeftValue, true);
            DrawDie(View.DieRight, LeftValue, true);
        }
    }

    if (IsDouble && LeftValue <= 6 && !LeftPlayable && !RightPlayable) {
        stuckInDouble();
        return;
    }

    if (chosenLeft && LeftPlayable)
        SelectDie(sdLeft);
    else if (chosenRight && RightPlayable)
        SelectDie(sdRight);
    else if (AutoSelect)
        SelectDie(sdAuto);
}

void Engine::PassTurn()
{
    TurnState = tsWaiting;
    ReadyForEvent = true;
    FirstTurn = false;
    ShowHint(QStringLiteral("Той играе"));
    SendTurnPassed();
}

void Engine::HandOverDouble()
{
    TurnState = tsWaiting;
    ReadyForEvent = true;
    ShowHint(QStringLiteral("Той довършва"));
    SendHandOver();
}

// The hint
// -----------------------------------------------------------------------------------------

void Engine::ShowHint(const QString &text)
{
    // Every new hint blinks from the start, beginning red.
    HintTick = 0;
    View.HintText = text;
    View.HintColor = QColor(Qt::red);
    HintBlinking = true;
    SwitchTimer(true);
}

void Engine::ClearHint()
{
    View.HintText.clear();
    HintBlinking = false;
}

// Partner events
// -------------------------------------------------------------------------------------

void Engine::ProcessEvent()
{
    // This copy lost and has set up the next game before the winner's "s" came: what is
    // queued now was sent in the old game and is dropped by that "s".
    if (NewGameAwaited)
        return;
    TRemoteEvent event;
    if (!PopEvent(event))
        return;

    switch (event.Kind) {
    case evFirstThrow:
        // The partner's opening throw is not shown on the board.
        PartnerLeft = event.Value1;
        PartnerRight = event.Value2;
        PartnerFirstThrown = true;
        if (MyFirstThrown)
            CompareFirstThrows();
        break;
    case evThrow:
        PartnerLeft = event.Value1;
        PartnerRight = event.Value2;
        ReadyForEvent = false;
        StartPartnerRoll();
        break;
    case evMove:
        if (!PartnerMoveFits(*this, MapPartnerFrom(event.Value1), MapPartnerTo(event.Value2)))
            break; // does not fit this board: dropped, nothing changes
        ReadyForEvent = false;
        PartnerMoveDie = event.Die;
        StartPartnerMove(event.Value1, event.Value2);
        break;
    case evHandOver:
        // Take over the partner's double where its own bookkeeping started, and run the
        // same bookkeeping here.
        ReadyForEvent = false;
        TurnState = tsFinishDouble;
        LeftValue = RightValue = event.Value1;
        IsDouble = true;
        MovesPlayed = event.Count;
        LeftUsed = event.LeftUsed;
        RightUsed = event.RightUsed;
        LeftSelected = event.LeftSelected;
        RightSelected = event.RightSelected;
        MoveUsesLeft = event.LeftSelected;
        MoveUsesRight = event.RightSelected;
        LeftPlayable = RightPlayable = IsPlayable(LeftValue);
        ShowDice(LeftValue, RightValue);
        AfterMyMove();
        if (TurnState == tsFinishDouble)
            ShowHint(QStringLiteral("Доиграй чифта"));
        break;
    case evTurnPassed:
        ReadyForEvent = false;
        EventsPending = false;
        FirstThrowPhase = false;
        TurnState = tsThrow;
        ShowHint(QStringLiteral("Хвърляй"));
        break;
    }
}

// Clicks on the dice
// -----------------------------------------------------------------------------------

void Engine::DieLeftClick()
{
    if ((TurnState == tsPlay || TurnState == tsFinishDouble) && LeftPlayable)
        SelectDie(sdLeft);
    if (TurnState == tsThrow)
        ThrowDice();
    changed();
}

void Engine::DieRightClick()
{
    if ((TurnState == tsPlay || TurnState == tsFinishDouble) && RightPlayable)
        SelectDie(sdRight);
    if (TurnState == tsThrow)
        ThrowDice();
    changed();
}

// Pointer handling of the game window
// -----------------------------------------------------------------

void Engine::TableImageMouseMove(int x, int y)
{
    PointerX = x;
    PointerY = y;
    RowUnderPointer = RowAt(x, y);
    if (DieAttached) {
        // The carried die sits just above and left of the pointer.
        View.PhantomDie.Top = y - 26;
        View.PhantomDie.Left = x - 10;
        View.BoardCursor = CanMove(RowUnderPointer, SelectedValue) ? crHand : crSizeAll;
    } else {
        View.BoardCursor = crDefault;
    }
    changed();
}

void Engine::CheckerMouseMove(int id, int x, int y)
{
    if (!IsValidCheckerId(id))
        return;
    // The row comes from the checker, so a checker on a bar is a target too.
    RowUnderPointer = RowOfChecker(id);
    ImageState &image = View.Checker[id];
    if (DieAttached) {
        View.PhantomDie.Top = image.Top + y - 26;
        View.PhantomDie.Left = image.Left + x - 10;
        image.Cursor = CanMove(RowUnderPointer, SelectedValue) ? crHand : crSizeAll;
    } else {
        image.Cursor = crDefault;
    }
    changed();
}

void Engine::DieMouseMove(ImageState &die)
{
    const bool active = TurnState == tsThrow || TurnState == tsPlay || TurnState == tsFinishDouble;
    die.Cursor = active ? crHand : crDefault;
    if (DieAttached) {
        // Over the carried die itself this lifts it further at every move.
        View.PhantomDie.Top = die.Top - 25;
        View.PhantomDie.Left = die.Left;
    }
    changed();
}

void Engine::TableImageClick()
{
    ClickedRow = RowUnderPointer;
    // While a move is shown the tick takes any die off the pointer; a click that comes
    // before that tick must not start a second move over the first (already sent) one.
    if (DieAttached && !MoveAnimating && CanMove(ClickedRow, SelectedValue)) {
        HidePhantomDie();
        host().beep();
        StartMyMove();
    }
    changed();
}

void Engine::AutoAttachClick(bool checked)
{
    AutoAttachChecked = checked;
    AutoSelect = checked;
    changed();
}

} // namespace tabla
