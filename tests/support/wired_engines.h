// Scripted engine tests: a host that records what an engine asks of the outside world, fixed
// dice, positions given row by row, and two engines wired to each other record by record.
//
// Records are delivered only by flush(), never from inside the sender's call, so each copy
// finishes what it is doing before the other sees the record, as over a real connection.
#pragma once

#include "engine/engine.h"
#include "protocol/message.h"
#include "model/position.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>

namespace tabla::scripted {

class RecordingHost : public EngineHost
{
public:
    QList<GameMessage> sent; // every record sent, in order
    QList<GameMessage> outbox; // sent and not yet delivered to the partner
    bool timer = false;
    int beeps = 0;
    int helpShown = 0;
    int closedIncoming = 0;
    int sessionEnds = 0;
    int focusMoves = 0;
    bool chatEnabled = false;
    QStringList remembered;
    QStringList partnerLines;
    QString name = QStringLiteral("Иван");

    void setTimerActive(bool on) override { timer = on; }
    void beep() override { ++beeps; }
    void sendRecord(const GameMessage &record) override
    {
        sent << record;
        outbox << record;
    }
    void showHelp() override { ++helpShown; }
    void closeNewestIncoming() override { ++closedIncoming; }
    void endSession() override { ++sessionEnds; }
    void rememberPartner(const QString &partner) override { remembered << partner; }
    QString myName() override { return name; }
    void showPartnerLine(const QString &line) override { partnerLines << line; }
    void focusAutoAttach() override { ++focusMoves; }
    void setChatEnabled(bool on) override { chatEnabled = on; }

    // The Command fields of the records sent so far.
    QStringList commands() const
    {
        QStringList out;
        for (const GameMessage &record : sent)
            out << QString::fromLatin1(record.command);
        return out;
    }
};

// The next throws of an engine, die by die; running out of them is a fault of the script.
inline void setDice(Engine &e, std::initializer_list<int> values)
{
    auto dice = std::make_shared<std::deque<int>>(values);
    e.rollDie = [dice] {
        if (dice->empty())
            qFatal("the script ran out of dice");
        const int value = dice->front();
        dice->pop_front();
        return value;
    };
}

using RowCounts = QList<QPair<int, int>>; // (row, number of checkers)

// Lays out a position: the local player's checkers get ids 1, 2, ... and the partner's 16,
// 17, ... in the order given, each row from slot 1 upwards.
inline void place(Engine &e, const RowCounts &mine, const RowCounts &partners)
{
    for (BoardRow &row : e.board)
        row.checkers.fill(0);
    int id = 1;
    for (const auto &[row, count] : mine) {
        for (int i = 0; i < count; ++i)
            e.board[row].slot(e.checkerCount(row) + 1) = quint8(id++);
    }
    id = FirstPartnerId;
    for (const auto &[row, count] : partners) {
        for (int i = 0; i < count; ++i)
            e.board[row].slot(e.checkerCount(row) + 1) = quint8(id++);
    }
    for (int row = 1; row <= RowCount; ++row)
        e.layoutRow(row);
}


inline RowCounts inOtherView(GameMode mode, const RowCounts &rows)
{
    RowCounts out;
    for (const auto &[row, count] : rows)
        out << qMakePair(mirrorRow(mode, row), count);
    return out;
}

// Two copies: a is the initiator, b its partner.
struct Pair
{
    RecordingHost ha;
    RecordingHost hb;
    Engine a { &ha };
    Engine b { &hb };

    Pair()
    {
        hb.name = QStringLiteral("Петър");
        a.drawBoard();
        b.drawBoard();
    }

    // Delivers every record in flight, in order, until none is left.
    void flush()
    {
        while (!ha.outbox.isEmpty() || !hb.outbox.isEmpty()) {
            while (!ha.outbox.isEmpty())
                b.handleMessage(ha.outbox.takeFirst());
            while (!hb.outbox.isEmpty())
                a.handleMessage(hb.outbox.takeFirst());
        }
    }

    // One timer tick on each copy whose timer is on, then the records are delivered.
    void tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            if (a.timerEnabled)
                a.tick();
            if (b.timerEnabled)
                b.tick();
            flush();
        }
    }

    // Ticks until done() holds; false if it does not within limit ticks.
    bool tickUntil(const std::function<bool()> &done, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            if (done())
                return true;
            tick();
        }
        return done();
    }

    void connect(const QString &gameName)
    {
        a.link.initiator = true;
        a.sendHandshake(gameName, ha.name);
        flush();
    }

    // The same position on both copies, given in a's view.
    void place(const RowCounts &mineOfA, const RowCounts &partnersOfA)
    {
        scripted::place(a, mineOfA, partnersOfA);
        scripted::place(b, inOtherView(a.gameMode, partnersOfA), inOtherView(a.gameMode, mineOfA));
    }
};

// Runs one engine's timer for count ticks (only while it is on, as the window's timer).
inline void runTicks(Engine &e, int count = 1)
{
    for (int i = 0; i < count && e.timerEnabled; ++i)
        e.tick();
}

// Plays the top checker of row with the die on the pointer (attaching the first playable
// die by a click when none is carried), through the window's click handler. Returns false
// when the click starts no move or the move does not end within 21 ticks.
template <typename TickFn> bool playRow(Engine &e, int row, TickFn tick)
{
    if (!e.dieAttached) {
        if (e.leftPlayable)
            e.clickLeftDie();
        else
            e.clickRightDie();
    }
    e.rowUnderPointer = row;
    e.clickBoard();
    if (!e.moveAnimating)
        return false;
    for (int i = 0; i < 21 && e.moveAnimating && e.moveIsMine; ++i)
        tick();
    // A partner move may start in the very tick the own move ends.
    return !(e.moveAnimating && e.moveIsMine);
}

inline bool playRow(Engine &e, int row)
{
    return playRow(e, row, [&e] { e.tick(); });
}

inline bool playRow(Pair &p, Engine &e, int row)
{
    return playRow(e, row, [&p] { p.tick(); });
}

// A single engine with a running session, past the opening throws, about to throw.
inline void startPlaying(Engine &e, GameMode mode)
{
    e.drawBoard();
    e.gameMode = mode;
    e.startSession();
    e.restoreOpening(false);
    e.restoreTurnState(TurnState::Throw);
    e.view.resignEnabled = true;
}

// Throws with fixed dice and lets the throw land.
inline void throwAndLand(Engine &e, int first, int second)
{
    setDice(e, { first, second });
    e.clickLeftDie();
    for (int i = 0; i < 10 && e.diceRolling; ++i)
        e.tick();
}

} // namespace tabla::scripted
