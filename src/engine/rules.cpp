// Move legality for the local player: moving the top checker of a row with one die,
// entering from the bar, bearing off, and whether a die can be played at all. The tests
// only read the board.
#include "engine.h"
#include "rowbits.h"

namespace tabla {

namespace {

using BoardRows = std::array<TBoardRow, RowCount + 1>;

// TopChecker and CheckerCount of a row known to be 1..28, read in place.
inline int Top(const BoardRows &board, int row)
{
    return rowbits::Top(board[row]);
}
inline int Count(const BoardRows &board, int row)
{
    return rowbits::Count(board[row]);
}

// Which rows hold a local checker in any slot (also one pinned under a partner's), as
// bit r for row r. Worked out on first use and kept for the rest of one question, so
// IsPlayable scans the board once for all the points it tries.
class MineRows
{
public:
    explicit MineRows(const BoardRows &board)
        : m_board(board)
    { }
    // True if any of rows first..last holds a local checker.
    bool Any(int first, int last)
    {
        if (first > last)
            return false;
        if (!m_known) {
            for (int row = 1; row <= RowCount; ++row)
                m_rows |= rowbits::HoldsMine(m_board[row]) ? 1u << row : 0u;
            m_known = true;
        }
        const quint32 range = ((2u << last) - 1) & ~((1u << first) - 1);
        return (m_rows & range) != 0;
    }

private:
    const BoardRows &m_board;
    quint32 m_rows = 0;
    bool m_known = false;
};

bool BearOff(const Engine &e, int row, int die, MineRows &mine)
{
    if (row > 6)
        return false;
    if (Count(e.Board, MyBar) > 0)
        return false;
    // Every local checker must be home; one pinned outside the home counts too.
    if (mine.Any(7, 24))
        return false;
    // The die is smaller than the point: the checker stays on the board.
    if (row - die > 0)
        return false;
    if (die == row)
        return true;
    // A higher die bears off only from the highest occupied home point.
    return !mine.Any(row + 1, 6);
}

bool Enter(const Engine &e, int die)
{
    const int entry = 25 - die;
    return !IsPartners(Top(e.Board, entry)) || Count(e.Board, entry) == 1;
}

bool Move(const Engine &e, int row, int die, MineRows &mine)
{
    // The top checker is the partner's (in Tapa this also covers a local checker pinned
    // under it), or there is nothing to move.
    if (IsPartners(Top(e.Board, row)))
        return false;
    if (Count(e.Board, row) == 0)
        return false;
    // Borne-off checkers never move.
    if (row == MyTray)
        return false;
    // Hit checkers enter before anything else moves; nobody is hit in Gulbara.
    if (e.GameMode != gmGulbara && Count(e.Board, MyBar) > 0)
        return row == MyBar ? Enter(e, die) : false;
    // Only points are left to move from; a tray or bar holding a local checker here would
    // be a broken board, and moving from it must not land outside the points.
    if (row > 24)
        return false;
    if (BearOff(e, row, die, mine))
        return true;
    const int dest = row - die;
    if (dest < 1)
        return false;
    const int top = Top(e.Board, dest);
    if (e.GameMode == gmGulbara)
        return !IsPartners(top);
    // Empty, topped by a local checker, or a lone partner checker (hit, or pinned in Tapa).
    return !IsPartners(top) || Count(e.Board, dest) == 1;
}

} // namespace

// A row that is not 1..28 (0 is "no row") or a die that is not 1..6 gives false.
bool Engine::CanMove(int row, int die) const
{
    if (!IsValidRow(row) || !IsValidDie(die))
        return false;
    MineRows mine(Board);
    return Move(*this, row, die, mine);
}

// A die that is not 1..6 gives false.
bool Engine::CanEnter(int die) const
{
    return IsValidDie(die) && Enter(*this, die);
}

// A row that is not 1..28 or a die that is not 1..6 gives false.
bool Engine::CanBearOff(int row, int die) const
{
    if (!IsValidRow(row) || !IsValidDie(die))
        return false;
    MineRows mine(Board);
    return BearOff(*this, row, die, mine);
}

// A die that is not 1..6 gives false.
bool Engine::IsPlayable(int die) const
{
    if (!IsValidDie(die))
        return false;
    if (Count(Board, MyBar) > 0)
        return Enter(*this, die);
    MineRows mine(Board);
    for (int row = 1; row <= 24; ++row) {
        // A row whose top is not a local checker cannot move; skipping it early gives the
        // same answer as asking CanMove.
        if (IsMine(Top(Board, row)) && Move(*this, row, die, mine))
            return true;
    }
    return false;
}

} // namespace tabla
