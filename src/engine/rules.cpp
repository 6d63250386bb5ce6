// Move legality for the local player: moving the top checker of a row with one die,
// entering from the bar, bearing off, and whether a die can be played at all. The tests
// only read the board.
#include "engine.h"
#include "rowbits.h"

namespace tabla {

namespace {

using BoardRows = std::array<BoardRow, RowCount + 1>;

// topChecker and checkerCount of a row known to be 1..28, read in place.
inline int top(const BoardRows &board, int row)
{
    return rowbits::top(board[row]);
}
inline int count(const BoardRows &board, int row)
{
    return rowbits::count(board[row]);
}

// Which rows hold a local checker in any slot (also one pinned under a partner's), as
// bit r for row r. Worked out on first use and kept for the rest of one question, so
// isPlayable scans the board once for all the points it tries.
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
                m_rows |= rowbits::holdsMine(m_board[row]) ? 1u << row : 0u;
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

bool bearOffRule(const Engine &e, int row, int die, MineRows &mine)
{
    if (row > 6)
        return false;
    if (count(e.board, MyBar) > 0)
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

bool enterRule(const Engine &e, int die)
{
    const int entry = 25 - die;
    return !isPartners(top(e.board, entry)) || count(e.board, entry) == 1;
}

bool moveRule(const Engine &e, int row, int die, MineRows &mine)
{
    // The top checker is the partner's (in Tapa this also covers a local checker pinned
    // under it), or there is nothing to move.
    if (isPartners(top(e.board, row)))
        return false;
    if (count(e.board, row) == 0)
        return false;
    // Borne-off checkers never move.
    if (row == MyTray)
        return false;
    // Hit checkers enter before anything else moves; nobody is hit in Gulbara.
    if (e.gameMode != GameMode::Gulbara && count(e.board, MyBar) > 0)
        return row == MyBar ? enterRule(e, die) : false;
    // Only points are left to move from; a tray or bar holding a local checker here would
    // be a broken board, and moving from it must not land outside the points.
    if (row > 24)
        return false;
    if (bearOffRule(e, row, die, mine))
        return true;
    const int dest = row - die;
    if (dest < 1)
        return false;
    const int destTop = top(e.board, dest);
    if (e.gameMode == GameMode::Gulbara)
        return !isPartners(destTop);
    // Empty, topped by a local checker, or a lone partner checker (hit, or pinned in Tapa).
    return !isPartners(destTop) || count(e.board, dest) == 1;
}

} // namespace

// A row that is not 1..28 (0 is "no row") or a die that is not 1..6 gives false.
bool Engine::canMove(int row, int die) const
{
    if (!isValidRow(row) || !isValidDie(die))
        return false;
    MineRows mine(board);
    return moveRule(*this, row, die, mine);
}

// A die that is not 1..6 gives false.
bool Engine::canEnter(int die) const
{
    return isValidDie(die) && enterRule(*this, die);
}

// A row that is not 1..28 or a die that is not 1..6 gives false.
bool Engine::canBearOff(int row, int die) const
{
    if (!isValidRow(row) || !isValidDie(die))
        return false;
    MineRows mine(board);
    return bearOffRule(*this, row, die, mine);
}

// A die that is not 1..6 gives false.
bool Engine::isPlayable(int die) const
{
    if (!isValidDie(die))
        return false;
    if (count(board, MyBar) > 0)
        return enterRule(*this, die);
    MineRows mine(board);
    for (int row = 1; row <= 24; ++row) {
        // A row whose top is not a local checker cannot move; skipping it early gives the
        // same answer as asking canMove.
        if (isMine(top(board, row)) && moveRule(*this, row, die, mine))
            return true;
    }
    return false;
}

} // namespace tabla
