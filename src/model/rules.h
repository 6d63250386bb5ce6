// Move legality for the local player ("mine"): moving the top checker of a row with one die,
// entering from the bar, bearing off, and whether a die can be played at all. One move is one
// checker and one die; a die is judged on the position as it is, so no rule forces the larger
// die or both dice. The partner's moves are judged the same way on the mirrored position.
//
// Rows and dice out of range (rows 1..28, dice 1..6) give false.
#pragma once

#include "position.h"

namespace tabla::model {

// May the local player move the top checker of `row` with `die` (also bearing it off, or
// entering it from MyBar)? In order, the first that decides:
//   the top checker is not mine, or the row is MyTray: false;
//   a checker of mine on MyBar (not in Gulbara, where nobody is hit): only MyBar may move, and
//     only if canEnter(die);
//   rows other than the points: false;
//   canBearOff(row, die): true; a move past row 1 that may not bear off: false;
//   the landing point row - die: in Gulbara not if the partner is on top; in the other games
//     not if the partner is on top of two or more checkers (a lone partner checker is hit, or
//     pinned in Tapa).
bool canMove(const Position &pos, int row, int die);

// May a checker of mine on MyBar enter with `die`? Its entry point 25 - die must not have the
// partner's on top of two or more checkers. No test of the game: the bar only fills where
// checkers are hit.
bool canEnter(const Position &pos, int die);

// May a checker on `row` be borne off with `die`? Only from the home points 1..6, with nothing
// of mine on MyBar or on rows 7..24 (a checker pinned there counts too), with the exact die,
// or with a higher one from the highest point that holds a checker of mine. Whether the row's
// top checker is mine is left to canMove.
bool canBearOff(const Position &pos, int row, int die);

// Can the local player play `die` anywhere? With a checker on MyBar only entering counts;
// otherwise canMove of some point 1..24.
bool isPlayable(const Position &pos, int die);

// Every row `row` with canMove(pos, row, die), as bit `row` of the result, found for all rows
// at once.
quint32 movableRows(const Position &pos, int die);

} // namespace tabla::model
