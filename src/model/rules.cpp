// Move legality of the local player. The single-row tests follow the rules step by step;
// movableRows() answers the same question for every row with a few operations on row bit sets.
#include "rules.h"

#include "internal.h"

namespace tabla::model {

namespace {

using internal::OutsideHome;
using internal::rowRange;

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
    return isValidDie(die) ? internal::movableRows(pos, die) : 0;
}

} // namespace tabla::model
