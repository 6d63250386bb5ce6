// Scripted engine tests on recording hosts (recordinghost.h): fixed dice, positions given
// row by row, and two engines wired to each other record by record.
//
// Records are delivered only by flush(), never from inside the sender's call, so each copy
// finishes what it is doing before the other sees the record, as over a real connection.
#pragma once

#include "engine/engine.h"
#include "protocol/record.h"
#include "recordinghost.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>

namespace tabla::testsupport {

// Delivers every record in flight between two engines wired by recording hosts (fromA
// collects what a sends, fromB what b sends), in order, until none is left.
void flushRecords(Engine &a, RecordingHost &fromA, Engine &b, RecordingHost &fromB);

// The next throws of an engine, die by die; running out of them is a fault of the script.
void setDice(Engine &e, std::initializer_list<int> values);

using RowCounts = QList<QPair<int, int>>; // (row, number of checkers)

// Lays out a position: the local player's checkers get ids 1, 2, ... and the partner's 16,
// 17, ... in the order given, each row from slot 1 upwards.
void place(Engine &e, const RowCounts &mine, const RowCounts &partners);

// The rows as the partner's copy numbers them.
RowCounts inOtherView(GameMode mode, const RowCounts &rows);

// The same position on two copies joined to each other, given in a's view.
void placeMirrored(Engine &a, Engine &b, const RowCounts &mineOfA, const RowCounts &partnersOfA);

// Two copies: a is the initiator, b its partner.
struct Pair
{
    RecordingHost ha;
    RecordingHost hb;
    Engine a { &ha };
    Engine b { &hb };

    Pair();

    // Delivers every record in flight, in order, until none is left.
    void flush();
    // One timer tick on each copy whose timer is on, then the records are delivered.
    void tick(int count = 1);
    // Ticks until done() holds; false if it does not within limit ticks.
    bool tickUntil(const std::function<bool()> &done, int limit = 2000);
    void connect(const QString &gameName);
    // The same position on both copies, given in a's view.
    void place(const RowCounts &mineOfA, const RowCounts &partnersOfA);
};

// Runs one engine's timer for count ticks (only while it is on, as the window's timer).
void runTicks(Engine &e, int count = 1);

// Plays the top checker of row with the die on the pointer (attaching the first playable
// die by a click when none is carried), through the window's click handler, with tick()
// as the clock. Returns false when the click starts no move or the move does not end
// within 21 ticks.
bool playRow(Engine &e, int row, const std::function<void()> &tick);
// The same with e's own timer as the clock.
bool playRow(Engine &e, int row);
// The same with both copies of p ticking.
bool playRow(Pair &p, Engine &e, int row);

// A single engine with a running session, past the opening throws, about to throw.
void startPlaying(Engine &e, GameMode mode);

// Throws with fixed dice and lets the throw land.
void throwAndLand(Engine &e, int first, int second);

} // namespace tabla::testsupport
