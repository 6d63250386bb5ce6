// Move legality of the local player. The single-row tests follow the rules step by step;
// movableRows() answers the same question for every row with a few operations on row bit sets.
#include "rules.h"

#include <bit>

namespace tabla::model {

namespace {

constexpr quint32 rowRange(int first, int last)
{
    return first > last ? 0u : ((2u << last) - 1) & ~((1u << first) - 1);
}

constexpr quint32 OutsideHome = rowRange(7, 24);
constexpr quint32 Home = rowRange(1, 6);

bool enter(const Position &pos, int die)
{
    const int entry = 25 - die;
    return pos.top(entry) != Side::Partner || pos.count(entry) == 1;
}

// For a row 1..28 and a die 1..6.
bool bearOff(const Position &pos, int row, int die)
{
    if (row > 6)
        return false;
    if (pos.count(MyBar) > 0)
        return false;
    // Every checker of mine must be home; one pinned outside the home counts too.
    if (pos.mineRows() & OutsideHome)
        return false;
    // The die is smaller than the point: the checker stays on the board.
    if (row - die > 0)
        return false;
    if (die == row)
        return true;
    // A higher die bears off only from the highest point holding a checker of mine.
    return (pos.mineRows() & rowRange(row + 1, 6)) == 0;
}

} // namespace

bool canMove(const Position &pos, int row, int die)
{
    if (!isValidRow(row) || !isValidDie(die))
        return false;
    // The top checker is the partner's (in Tapa this also covers one of mine pinned under
    // it), or there is nothing to move.
    if (pos.top(row) != Side::Mine)
        return false;
    // Borne-off checkers never move.
    if (row == MyTray)
        return false;
    // Hit checkers enter before anything else moves; nobody is hit in Gulbara.
    if (pos.mode() != GameMode::Gulbara && pos.count(MyBar) > 0)
        return row == MyBar ? enter(pos, die) : false;
    if (!isPoint(row))
        return false;
    if (bearOff(pos, row, die))
        return true;
    const int dest = row - die;
    if (dest < 1)
        return false;
    if (pos.mode() == GameMode::Gulbara)
        return pos.top(dest) != Side::Partner;
    // Empty, topped by mine, or a lone partner checker (hit, or pinned in Tapa).
    return pos.top(dest) != Side::Partner || pos.count(dest) == 1;
}

bool canEnter(const Position &pos, int die)
{
    return isValidDie(die) && enter(pos, die);
}

bool canBearOff(const Position &pos, int row, int die)
{
    return isValidRow(row) && isValidDie(die) && bearOff(pos, row, die);
}

bool isPlayable(const Position &pos, int die)
{
    if (!isValidDie(die))
        return false;
    if (pos.count(MyBar) > 0)
        return enter(pos, die);
    return movableRows(pos, die) != 0;
}

quint32 movableRows(const Position &pos, int die)
{
    if (!isValidDie(die))
        return 0;
    const int bar = pos.count(MyBar);
    if (pos.mode() != GameMode::Gulbara && bar > 0)
        return enter(pos, die) ? 1u << MyBar : 0u;

    const quint32 movable = pos.mineTopPoints();
    // Moves that stay on the board: from rows die+1..24 onto a point that is not blocked
    // (bit r of blocked << die is the landing point of row r).
    quint32 rows = movable & ~(pos.blockedPoints() << die) & ~rowRange(0, die);

    // Bearing off: the row equal to the die, or with a higher die the highest home point
    // holding a checker of mine (any slot: one pinned there stops the rows below it).
    if (bar == 0 && (pos.mineRows() & OutsideHome) == 0) {
        rows |= movable & (1u << die) & Home;
        const quint32 home = pos.mineRows() & Home;
        if (home != 0) {
            const int highest = 31 - std::countl_zero(home);
            if (highest < die)
                rows |= movable & (1u << highest);
        }
    }
    return rows;
}

} // namespace tabla::model
