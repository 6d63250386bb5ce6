// What tests read off running engines: what one copy is doing, a printout of its state for
// failure messages, and whether two copies joined to each other agree.
#pragma once

#include "engine/engine.h"

#include <QString>

namespace tabla::testsupport {

// One engine -----------------------------------------------------------------------------

// The player is moving checkers (the turn's throw has landed).
bool isPlaying(TurnState s);
// The player has something to do: throw, or move.
bool isActive(TurnState s);

// A throw or a move is being animated.
bool animating(const Engine &e);

// The timer would hand the next queued partner event to processEvent on this tick.
bool eventProcessable(const Engine &e);

// The copy's timer has nothing left to do on its own: no animation, no end-of-game period and
// no queued partner event it could play back now.
bool isSettled(const Engine &e);

// Settled, with nothing at all queued from the partner.
bool isIdle(const Engine &e);

// The player could act now: it is its turn and nothing is being shown.
bool mayAct(const Engine &e);

QString turnStateName(TurnState s);

// Empty when the board of checker ids is whole: the unused row 0 is empty, every row's
// checkers lie from slot 1 up without a gap, every id 1..30 lies on exactly one row (or none
// does, before the first game), and the ids show the game's position (Engine::position), slot by
// slot. Otherwise what is wrong, naming the row or the id.
QString boardFault(const Engine &e);
// The same checks of the pictures alone, without comparing them with the game's position
// (a layout of pictures laid by hand).
QString pictureFault(const Engine &e);

// One line per non-empty row: "r: ids bottom to top".
QString dumpBoard(const Engine &e);
// The turn, the dice, the animations and the board, in one block.
QString dumpState(const Engine &e);

// Two copies ------------------------------------------------------------------------------

// Empty when the two boards show the same position from the two sides: every slot of every
// row of a holds a checker of the same side as the same slot of the mirrored row of b (with
// the sides exchanged). Slot by slot, so the counts of each side and, in Tapa, the order of
// the sides in a stack (a pinned checker at the bottom) must agree.
QString boardsMirror(const Engine &a, const Engine &b);

// A score label "m:p" as the partner's copy shows it: "p:m".
QString swappedScore(const QString &score);

// Both copies' timers have nothing left to do (see isSettled).
bool bothSettled(const Engine &a, const Engine &b);

// What must hold whenever two copies are quiet (nothing moves and nothing is on its way): the
// boards mirror each other, both boards are whole, the turn is with exactly one side (or both
// are to throw the opening throws), and the score and game labels agree. Empty when all hold;
// otherwise the first that does not.
QString checkQuietCopies(const Engine &a, const Engine &b);

} // namespace tabla::testsupport
