// Move legality for the local player: moving the top checker of a row with one die,
// entering from the bar, bearing off, and whether a die can be played at all. The tests
// only read the board.
#include "engine.h"

namespace tabla {

namespace {

// True if any slot of the row holds one of the local player's checkers, also one pinned
// under a partner's checker.
bool HoldsMine(const TBoardRow &row)
{
    bool mine = false;
    for (quint8 id : row.Checkers)
        mine |= IsMine(id);
    return mine;
}

bool AnyMineOnRows(const std::array<TBoardRow, RowCount + 1> &board, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        if (HoldsMine(board[row]))
            return true;
    }
    return false;
}

} // namespace

// A row that is not 1..28 (0 is "no row") or a die that is not 1..6 gives false.
bool Engine::CanMove(int row, int die) const
{
    if (!IsValidRow(row) || !IsValidDie(die))
        return false;
    // The top checker is the partner's (in Tapa this also covers a local checker pinned
    // under it), or there is nothing to move.
    if (IsPartners(TopChecker(row)))
        return false;
    if (CheckerCount(row) == 0)
        return false;
    // Borne-off checkers never move.
    if (row == MyTray)
        return false;
    // Hit checkers enter before anything else moves; nobody is hit in Gulbara.
    if (GameMode != gmGulbara && CheckerCount(MyBar) > 0)
        return row == MyBar ? CanEnter(die) : false;
    // Only points are left to move from; a tray or bar holding a local checker here would
    // be a broken board, and moving from it must not land outside the points.
    if (row > 24)
        return false;
    if (CanBearOff(row, die))
        return true;
    const int dest = row - die;
    if (dest < 1)
        return false;
    const int top = TopChecker(dest);
    if (GameMode == gmGulbara)
        return !IsPartners(top);
    // Empty, topped by a local checker, or a lone partner checker (hit, or pinned in Tapa).
    return !IsPartners(top) || CheckerCount(dest) == 1;
}

// A die that is not 1..6 gives false.
bool Engine::CanEnter(int die) const
{
    if (!IsValidDie(die))
        return false;
    const int entry = 25 - die;
    return !IsPartners(TopChecker(entry)) || CheckerCount(entry) == 1;
}

// A row that is not 1..28 or a die that is not 1..6 gives false.
bool Engine::CanBearOff(int row, int die) const
{
    if (!IsValidRow(row) || !IsValidDie(die))
        return false;
    if (row > 6)
        return false;
    if (CheckerCount(MyBar) > 0)
        return false;
    // Every local checker must be home; one pinned outside the home counts too.
    if (AnyMineOnRows(Board, 7, 24))
        return false;
    // The die is smaller than the point: the checker stays on the board.
    if (row - die > 0)
        return false;
    if (die == row)
        return true;
    // A higher die bears off only from the highest occupied home point.
    return !AnyMineOnRows(Board, row + 1, 6);
}

// A die that is not 1..6 gives false.
bool Engine::IsPlayable(int die) const
{
    if (!IsValidDie(die))
        return false;
    if (CheckerCount(MyBar) > 0)
        return CanEnter(die);
    for (int row = 1; row <= 24; ++row) {
        if (CanMove(row, die))
            return true;
    }
    return false;
}

} // namespace tabla
