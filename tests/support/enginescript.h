// Scripted steps on one engine: fixed dice, a row played through the window's click handler,
// the timer run by hand, a running session set up past its opening throws.
#pragma once

#include "engine/engine.h"

#include <functional>
#include <initializer_list>

namespace tabla::testsupport {

// The next throws of an engine, die by die; running out of them is a fault of the script.
void setDice(Engine &e, std::initializer_list<int> values);

// Runs one engine's timer for count ticks (only while it is on, as the window's timer).
void runTicks(Engine &e, int count = 1);

// Plays the top checker of row with the die on the pointer (attaching the first playable
// die by a click when none is carried), through the window's click handler, with tick()
// as the clock. Returns false when the click starts no move or the move does not end
// within 21 ticks.
bool playRow(Engine &e, int row, const std::function<void()> &tick);
// The same with e's own timer as the clock.
bool playRow(Engine &e, int row);

// A single engine with a running session, past the opening throws, about to throw.
void startPlaying(Engine &e, GameMode mode);

// Throws with fixed dice and lets the throw land.
void throwAndLand(Engine &e, int first, int second);

} // namespace tabla::testsupport
