/*
 * Drives engines by hand for tests: records wait in the hosts' outboxes until flushed, dice come
 * from a scripted queue, and boards are laid out directly. Pair wires two engines this way and
 * ends each tick with a flush, so both have handled every record before the next tick. playRow()
 * takes its clock as a callback, which lets a lone engine and a pair share the same clicking and
 * waiting.
 */
#include "wiredengines.h"

#include "boardfixture.h"

#include <deque>
#include <memory>

namespace tabla::testsupport {

void flushRecords(Engine &a, RecordingHost &fromA, Engine &b, RecordingHost &fromB)
{
    // Handling a record can fill the other outbox, so one pass each way is not enough: if b
    // answers a and a answers back, that last record waits for the next round.
    while (!fromA.outbox.isEmpty() || !fromB.outbox.isEmpty()) {
        while (!fromA.outbox.isEmpty())
            b.handleRecord(fromA.outbox.takeFirst());
        while (!fromB.outbox.isEmpty())
            a.handleRecord(fromB.outbox.takeFirst());
    }
}

void setDice(Engine &e, std::initializer_list<int> values)
{
    // Shared, so the queue outlives this call and copies of the callback draw from one place. With
    // { 3, 5 } the engine gets 3, then 5; a third request is fatal.
    auto dice = std::make_shared<std::deque<int>>(values);
    e.setDiceSource([dice] {
        if (dice->empty())
            qFatal("the script ran out of dice");
        const int value = dice->front();
        dice->pop_front();
        return value;
    });
}

void place(Engine &e, const RowCounts &mine, const RowCounts &partners)
{
    model::Position pos = model::Position::empty(e.gameMode());
    for (const auto &[row, count] : mine) {
        if (count > 0 && !pos.push(row, model::Side::Mine, count))
            qFatal("place: row %d cannot take %d local checkers", row, count);
    }
    for (const auto &[row, count] : partners) {
        if (count > 0 && !pos.push(row, model::Side::Partner, count))
            qFatal("place: row %d cannot take %d partner checkers", row, count);
    }
    e.setPosition(pos);
    // A board placed by hand: the partner's records are not judged against it.
    e.setUpReferee([](Referee &referee) { referee.stop(); });
}

RowCounts inOtherView(GameMode mode, const RowCounts &rows)
{
    RowCounts out;
    for (const auto &[row, count] : rows)
        out << qMakePair(mirrorRow(mode, row), count);
    return out;
}

void placeMirrored(Engine &a, Engine &b, const RowCounts &mineOfA, const RowCounts &partnersOfA)
{
    place(a, mineOfA, partnersOfA);
    // The two lists swap roles as well as rows, since a's own checkers are the partner's for b.
    // Both engines must already be in the same game mode: only a's is used for mirroring.
    place(b, inOtherView(a.gameMode(), partnersOfA), inOtherView(a.gameMode(), mineOfA));
}

Pair::Pair()
{
    hb.name = QStringLiteral("Петър");
    a.drawBoard();
    b.drawBoard();
}

void Pair::flush()
{
    flushRecords(a, ha, b, hb);
}

void Pair::tick(int count)
{
    for (int i = 0; i < count; ++i) {
        if (a.timerEnabled())
            a.tick();
        if (b.timerEnabled())
            b.tick();
        flush();
    }
}

bool Pair::tickUntil(const std::function<bool()> &done, int limit)
{
    // The condition is checked before each tick, so one that already holds costs none; the check
    // after the loop covers the last tick.
    for (int i = 0; i < limit; ++i) {
        if (done())
            return true;
        tick();
    }
    return done();
}

void Pair::connect(const QString &gameName)
{
    a.setInitiator(true);
    a.sendHandshake(gameName, ha.name);
    flush();
}

void Pair::place(const RowCounts &mineOfA, const RowCounts &partnersOfA)
{
    placeMirrored(a, b, mineOfA, partnersOfA);
}

void runTicks(Engine &e, int count)
{
    for (int i = 0; i < count && e.timerEnabled(); ++i)
        e.tick();
}

bool playRow(Engine &e, int row, const std::function<void()> &tick)
{
    if (!e.dice().dieAttached) {
        if (e.dice().leftPlayable)
            e.clickLeftDie();
        else
            e.clickRightDie();
    }
    e.setRowUnderPointer(row);
    e.clickBoard();
    if (!e.animation().moveAnimating)
        return false;
    for (int i = 0; i < 21 && e.animation().moveAnimating && e.animation().moveIsMine; ++i)
        tick();
    // A partner move may start in the very tick the own move ends.
    return !(e.animation().moveAnimating && e.animation().moveIsMine);
}

bool playRow(Engine &e, int row)
{
    return playRow(e, row, [&e] { e.tick(); });
}

bool playRow(Pair &p, Engine &e, int row)
{
    // Ticking the pair also flushes it, so the other copy receives the move's records while it
    // runs.
    return playRow(e, row, [&p] { p.tick(); });
}

void startPlaying(Engine &e, GameMode mode)
{
    e.drawBoard();
    e.setGameMode(mode);
    e.startSession();
    e.restoreOpening(false);
    e.restoreTurnState(TurnState::Throw);
    e.setResignEnabled(true);
}

void throwAndLand(Engine &e, int first, int second)
{
    setDice(e, { first, second });
    e.clickLeftDie();
    // Stops after 10 ticks even if the dice are still rolling.
    for (int i = 0; i < 10 && e.animation().diceRolling; ++i)
        e.tick();
}

} // namespace tabla::testsupport
