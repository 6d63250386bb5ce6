// Two copies of the engine playing each other in one process.
//
// RandomPlayer acts for one Engine the way a person at the game window would, through the
// engine's click and pointer handlers only. BoardsMirror compares the boards of two copies
// through the row mapping between the two views. LoopbackHost and TwoCopies connect two
// engines without sockets: every record a copy sends is encoded into its host's outbox, and
// a pump hands those bytes to the other copy in pieces (random cuts, or one byte at a time)
// through a RecordReader, which calls handleMessage for each complete record.
//
// Everything is seeded, so a failure names the seed that reproduces it.
#pragma once

#include "engine/engine.h"
#include "protocol/message.h"
#include "model/position.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace tabla::testing {

// ---------------------------------------------------------------------------------------
// Small helpers over one engine.

inline bool IsPlaying(TurnState s)
{
    return s == TurnState::Play || s == TurnState::FinishDouble;
}
inline bool IsActive(TurnState s)
{
    return s == TurnState::Throw || IsPlaying(s);
}

// A throw or a move is being animated.
inline bool Animating(const Engine &e)
{
    return e.diceRolling || e.moveAnimating;
}

// The timer would hand the next queued partner event to processEvent on this tick.
inline bool EventProcessable(const Engine &e)
{
    return e.eventsPending && e.readyForEvent && e.turnState() == TurnState::Waiting && !e.eventQueue.empty();
}

inline QString TurnStateName(TurnState s)
{
    static const char *names[]
        = { "tsWaiting", "tsThrow", "tsPlay", "tsFinishDouble", "tsWon", "tsLost" };
    return s <= TurnState::Lost ? QString::fromLatin1(names[int(s)]) : QStringLiteral("ts?%1").arg(int(s));
}

// One line per non-empty row: "r: ids bottom to top".
inline QString DumpBoard(const Engine &e)
{
    QString out;
    for (int r = 1; r <= RowCount; ++r) {
        QStringList ids;
        for (int s = 1; s <= SlotCount; ++s) {
            if (e.board[r].slot(s))
                ids << QString::number(e.board[r].slot(s));
        }
        if (!ids.isEmpty())
            out += QStringLiteral("  %1: %2\n").arg(r).arg(ids.join(QLatin1Char(' ')));
    }
    return out;
}

inline QString DumpState(const Engine &e)
{
    return QStringLiteral(
               "%1 mode=%2 first=%3 ready=%4 pending=%5 queue=%6 dice=%7-%8 used=%9%10 "
               "playable=%11%12 moves=%13 rolling=%14 moving=%15 gameover=%16 hint=\"%17\"\n")
               .arg(TurnStateName(e.turnState()))
               .arg(int(e.gameMode))
               .arg(e.firstThrowPhase())
               .arg(e.readyForEvent)
               .arg(e.eventsPending)
               .arg(e.eventQueue.size())
               .arg(e.leftValue)
               .arg(e.rightValue)
               .arg(e.leftUsed)
               .arg(e.rightUsed)
               .arg(e.leftPlayable)
               .arg(e.rightPlayable)
               .arg(int(e.movesPlayed))
               .arg(e.diceRolling)
               .arg(e.moveAnimating)
               .arg(e.gameOverShowing)
               .arg(e.view.hintText)
        + DumpBoard(e);
}

// ---------------------------------------------------------------------------------------

// Empty when the two boards show the same position from the two sides: every slot of every
// row of a holds a checker of the same side as the same slot of the mirrored row of b (with
// the sides exchanged). Slot by slot, so the counts of each side and, in Tapa, the order of
// the sides in a stack (a pinned checker at the bottom) must agree.
inline QString BoardsMirror(const Engine &a, const Engine &b)
{
    if (a.gameMode != b.gameMode)
        return QStringLiteral("game modes differ: %1 vs %2")
            .arg(int(a.gameMode))
            .arg(int(b.gameMode));
    auto side = [](quint8 id) { return id == 0 ? 0 : (isMine(id) ? 1 : 2); };
    QString out;
    for (int r = 1; r <= RowCount; ++r) {
        const int m = mirrorRow(a.gameMode, r);
        for (int s = 1; s <= SlotCount; ++s) {
            const int sa = side(a.board[r].slot(s));
            const int sb = side(b.board[m].slot(s));
            const int expected = sb == 0 ? 0 : 3 - sb;
            if (sa != expected) {
                out += QStringLiteral("row %1 slot %2 (other copy's row %3): side %4 vs %5\n")
                           .arg(r)
                           .arg(s)
                           .arg(m)
                           .arg(sa)
                           .arg(expected);
                break;
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------
// A player that acts for one copy through the click and pointer handlers, choosing at random
// among what the game allows. act() does at most one thing (a throw, a die choice, a move or
// a resignation) and says what; it does nothing while an animation runs or while it is not
// this player's turn. When the engine offers nothing although it says the player must act
// (a playable die with no movable row, a click on a movable row that starts no move), the
// player records the fault in error() and stops acting.
class RandomPlayer
{
public:
    enum Action { None, Threw, AttachedDie, Moved, Resigned, ToggledAutoSelect };

    RandomPlayer(Engine &engine, quint32 seed)
        : m_e(engine)
        , m_rng(seed)
    { }

    // Chance of a resignation per turn, in thousandths, and whether it is allowed right now
    // (the fixture uses this to keep resignations away from records still in flight).
    int resignPerMille = 25;
    // Throws in a row with nothing to play after which the player gives up.
    int resignWhenLockedAfter = 40;
    std::function<bool()> mayResign;
    // Chance per action, in thousandths, of flipping the autoAttach check box.
    int toggleAutoPerMille = 5;
    // Chance per action, in thousandths, of attaching the other playable die first.
    int switchDiePerMille = 100;

    const QString &error() const { return m_error; }
    int resignations() const { return m_resignations; }
    int moves() const { return m_moves; }
    int throws() const { return m_throws; }

    // The player has something to do now.
    bool wantsToAct() const
    {
        if (!m_error.isEmpty() || Animating(m_e) || m_e.gameOverShowing)
            return false;
        return IsActive(m_e.turnState());
    }

    Action act()
    {
        if (!wantsToAct())
            return None;
        Engine &e = m_e;
        if (toggleAutoPerMille > 0 && chance(toggleAutoPerMille)) {
            const bool checked = !e.autoSelect;
            e.autoAttachChecked = checked;
            e.setAutoAttach(checked);
            if (e.autoSelect != checked)
                return fail(QStringLiteral("setAutoAttach(%1) left autoSelect at %2")
                                .arg(checked)
                                .arg(e.autoSelect));
            return ToggledAutoSelect;
        }
        if (e.turnState() == TurnState::Throw) {
            // A locked position (in Tapa both sides can pin each other's last checker at
            // home, and neither can ever move again) only ends by a resignation.
            if (m_blockedThrows >= resignWhenLockedAfter && tryResign(1000))
                return Resigned;
            if (tryResign(resignPerMille))
                return Resigned;
            hoverSomewhere();
            if (coin())
                e.clickLeftDie();
            else
                e.clickRightDie();
            if (!e.diceRolling)
                return fail(QStringLiteral("a die click in tsThrow started no throw"));
            ++m_throws;
            const bool blocked = !e.leftPlayable && !e.rightPlayable && !e.firstThrowPhase();
            m_blockedThrows = blocked ? m_blockedThrows + 1 : 0;
            return Threw;
        }

        // TurnState::Play or TurnState::FinishDouble: now and then give up in the middle of the turn.
        if (tryResign(resignPerMille / 4))
            return Resigned;
        std::vector<int> dice; // 0 left, 1 right
        if (e.leftPlayable)
            dice.push_back(0);
        if (e.rightPlayable)
            dice.push_back(1);
        if (dice.empty())
            return fail(QStringLiteral("%1 with no playable die").arg(TurnStateName(e.turnState())));
        const bool switchDie = e.dieAttached && dice.size() == 2 && chance(switchDiePerMille);
        if (!e.dieAttached || switchDie) {
            int pick = dice[pickIndex(dice.size())];
            if (switchDie)
                pick = e.leftSelected ? 1 : 0;
            hoverSomewhere();
            if (pick == 0)
                e.clickLeftDie();
            else
                e.clickRightDie();
            const int value = pick == 0 ? e.leftValue : e.rightValue;
            if (!e.dieAttached || e.selectedValue != value)
                return fail(QStringLiteral("a click on the playable %1 die (%2) did not attach it")
                                .arg(pick == 0 ? "left" : "right")
                                .arg(value));
            return AttachedDie;
        }

        std::vector<int> rows;
        for (int r = 1; r <= 24; ++r) {
            if (e.canMove(r, e.selectedValue))
                rows.push_back(r);
        }
        if (e.canMove(MyBar, e.selectedValue))
            rows.push_back(MyBar);
        if (rows.empty())
            return fail(QStringLiteral("die %1 attached and playable, but no row can move it")
                            .arg(e.selectedValue));
        const int row = rows[pickIndex(rows.size())];
        if (chance(300))
            hoverSomewhere();
        pointAt(row);
        e.clickBoard();
        if (!e.moveAnimating || !e.moveIsMine || e.moveFrom != row)
            return fail(
                QStringLiteral("a click on movable row %1 with die %2 started no move from it "
                               "(RowUnderPointer %3, ClickedRow %4, MoveFrom %5)")
                    .arg(row)
                    .arg(e.selectedValue)
                    .arg(e.rowUnderPointer)
                    .arg(e.clickedRow)
                    .arg(e.moveFrom));
        ++m_moves;
        return Moved;
    }

    // A click that the game must ignore, as a person makes them: a die clicked while it is
    // not this player's turn to throw or play, a die that cannot be played, or the board
    // clicked where the carried die cannot move. Nothing may change; a click that does
    // something is recorded in error(). Can be called at any moment.
    void misclick()
    {
        Engine &e = m_e;
        if (!m_error.isEmpty())
            return;
        const TurnState state = e.turnState();
        const bool rolling = e.diceRolling;
        const bool attached = e.dieAttached;
        const int selected = e.selectedValue;
        const bool moving = e.moveAnimating;
        const int from = e.moveFrom;
        if (state == TurnState::Waiting || state == TurnState::Won || state == TurnState::Lost
            || (IsPlaying(state) && !e.leftPlayable && !e.rightPlayable)) {
            if (coin())
                e.clickLeftDie();
            else
                e.clickRightDie();
        } else if (IsPlaying(state) && !e.leftPlayable && e.rightPlayable) {
            e.clickLeftDie();
        } else if (IsPlaying(state) && e.leftPlayable && !e.rightPlayable) {
            e.clickRightDie();
        } else if (IsPlaying(state) && attached && !Animating(e)) {
            std::vector<int> rows;
            for (int r = 0; r <= 24; ++r) {
                if (!e.canMove(r, e.selectedValue))
                    rows.push_back(r);
            }
            const int row = rows[pickIndex(rows.size())]; // row 0 is always there
            if (row == 0)
                e.movePointerOnBoard(uniform(0, 9), uniform(0, e.boardHeight - 1)); // the frame
            else
                pointAt(row);
            e.clickBoard();
        } else {
            return;
        }
        if (e.turnState() != state || e.diceRolling != rolling || e.dieAttached != attached
            || e.selectedValue != selected || e.moveAnimating != moving || e.moveFrom != from)
            fail(QStringLiteral("a click that did not fit the state (%1) changed it")
                     .arg(TurnStateName(state)));
        else
            ++m_misclicks;
    }
    int misclicks() const { return m_misclicks; }

    // Puts the pointer on row: a point of a row 1..24 on the board image, the top checker's
    // image for a bar or tray row.
    void pointAt(int row)
    {
        Engine &e = m_e;
        if (row >= 1 && row <= 24) {
            const BoardRow &r = e.board[row];
            const int x = uniform(r.left, r.right);
            const int y = uniform(std::min(r.baseY, r.farY), std::max(r.baseY, r.farY));
            e.movePointerOnBoard(x, y);
        } else {
            const int id = e.topChecker(row);
            const QImage &picture = e.view.checker[id].picture;
            const int w = picture.isNull() ? 1 : picture.width();
            const int h = picture.isNull() ? 1 : picture.height();
            e.movePointerOnChecker(id, uniform(0, w - 1), uniform(0, h - 1));
        }
    }

private:
    bool chance(int perMille) { return uniform(0, 999) < perMille; }
    bool coin() { return uniform(0, 1) == 1; }
    int uniform(int lo, int hi)
    {
        return lo >= hi ? lo : std::uniform_int_distribution<int>(lo, hi)(m_rng);
    }
    size_t pickIndex(size_t n) { return size_t(uniform(0, int(n) - 1)); }

    // A pointer move somewhere over the board, as a hand passing over it does.
    void hoverSomewhere()
    {
        if (!chance(200))
            return;
        m_e.movePointerOnBoard(uniform(-5, m_e.boardWidth + 5), uniform(-5, m_e.boardHeight + 5));
    }

    bool tryResign(int perMille)
    {
        if (perMille <= 0 || !m_e.view.resignEnabled || !chance(perMille))
            return false;
        if (mayResign && !mayResign())
            return false;
        m_e.resign();
        ++m_resignations;
        if (!m_e.gameOverShowing || m_e.turnState() != TurnState::Lost)
            fail(QStringLiteral("the resign button did not end the game as lost (%1)")
                     .arg(TurnStateName(m_e.turnState())));
        return true;
    }

    Action fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why + QStringLiteral("\n") + DumpState(m_e);
        return None;
    }

    Engine &m_e;
    std::mt19937 m_rng;
    QString m_error;
    int m_resignations = 0;
    int m_moves = 0;
    int m_throws = 0;
    int m_misclicks = 0;
    int m_blockedThrows = 0;
};

// ---------------------------------------------------------------------------------------
// An EngineHost with no sockets: sent records are encoded into an outbox; everything else is
// recorded for the test to look at.
class LoopbackHost : public EngineHost
{
public:
    explicit LoopbackHost(QString name = QStringLiteral("NoName"))
        : name(std::move(name))
    { }

    QString name;
    QByteArray outbox; // encoded records not yet delivered
    QByteArray sentLog; // every byte ever sent, when logging is on
    bool logging = false;
    int records = 0;
    int beeps = 0;
    int endSessions = 0;
    QString rememberedName;
    QStringList partnerLines;

    void sendRecord(const GameMessage &record) override
    {
        const QByteArray bytes = encodeMessage(record);
        outbox += bytes;
        if (logging)
            sentLog += bytes;
        ++records;
    }
    void beep() override { ++beeps; }
    void endSession() override { ++endSessions; }
    void rememberPartner(const QString &partner) override { rememberedName = partner; }
    QString myName() override { return name; }
    void showPartnerLine(const QString &line) override { partnerLines << line; }
};

// ---------------------------------------------------------------------------------------
// Two engines A (the initiator) and B joined by loopback hosts, with a random player each.
class TwoCopies
{
public:
    enum Cuts { RandomCuts, ByteByByte, WholeRecords };

    explicit TwoCopies(quint32 seed, Cuts cuts = RandomCuts)
        : seed(seed)
        , cuts(cuts)
        , hostA(QStringLiteral("Ана"))
        , hostB(QStringLiteral("Борис"))
        , a(&hostA)
        , b(&hostB)
        , playerA(a, seed * 7919u + 1)
        , playerB(b, seed * 7919u + 2)
        , m_rng(seed)
    {
        seedDice(a, seed * 104729u + 11);
        seedDice(b, seed * 104729u + 13);
        a.drawBoard();
        b.drawBoard();
        playerA.mayResign = [this] { return resignAllowed(a); };
        playerB.mayResign = [this] { return resignAllowed(b); };
    }

    // Resignations come only when the partner has played back everything (the default), or
    // at any moment (resignAnyTime): with this copy's moves still on their way or waiting to
    // be played back, with the partner's records of the game still on their way here, and
    // at the start of a new game that the partner's copy has not set up yet. Never while the
    // partner's own resignation is on its way here: when both resign at once and the second
    // "t" arrives after the first resigner has already scored the game, nothing in the
    // protocol can settle who lost.
    bool resignAnyTime = false;
    bool resignAllowed(const Engine &e) const
    {
        if (!resignAnyTime)
            return inFlight() == 0 && b.eventQueue.empty() && a.eventQueue.empty();
        const LoopbackHost &partner = &e == &a ? hostB : hostA;
        const RecordReader &reader = &e == &a ? toA : toB;
        return reader.pending() == 0 && !partner.outbox.contains(QByteArray("\x1bt\x1d"));
    }

    // Replaces the engine's random generator by a seeded one, for dice and animations alike.
    static void seedDice(Engine &e, quint32 s)
    {
        auto rng = std::make_shared<std::mt19937>(s);
        e.random = [rng](int n) {
            return n > 0 ? std::uniform_int_distribution<int>(0, n - 1)(*rng) : 0;
        };
        e.rollDie = [rng] { return std::uniform_int_distribution<int>(1, 6)(*rng); };
    }

    const quint32 seed;
    Cuts cuts;
    LoopbackHost hostA, hostB;
    Engine a, b;
    RandomPlayer playerA, playerB;
    RecordReader toA, toB; // the readers of A's and B's incoming connection
    QString gameName;

    // Per copy, one entry per game that reached its end: won, and the trays it is scored by.
    struct GameEnd
    {
        bool won;
        int myTray;
        int partnerTray;
        GameMode mode;
    };
    std::vector<GameEnd> endsA, endsB;
    int gamesDoneA = 0, gamesDoneB = 0; // startNextGame completed
    long long ticks = 0;
    int checks = 0;
    // The latest actions and delivered records, for failure messages.
    QStringList recent;
    void note(const QString &line)
    {
        recent << QStringLiteral("[%1] %2").arg(ticks).arg(line);
        if (recent.size() > 80)
            recent.removeFirst();
    }

    // The session starts: A sends its handshake, B answers from handleMessage.
    void connect(const QString &name)
    {
        gameName = name;
        a.link.initiator = true;
        b.link.initiator = false;
        a.sendHandshake(name, hostA.name);
        pumpAll();
        observe();
    }

    qsizetype inFlight() const
    {
        return hostA.outbox.size() + hostB.outbox.size() + toA.pending() + toB.pending();
    }

    // Hands at most maxBytes of from's outbox to the other copy, in one read.
    void deliver(LoopbackHost &from, qsizetype maxBytes)
    {
        if (from.outbox.isEmpty() || maxBytes <= 0)
            return;
        Engine &to = &from == &hostA ? b : a;
        RecordReader &reader = &from == &hostA ? toB : toA;
        const QByteArray piece = from.outbox.left(maxBytes);
        from.outbox.remove(0, piece.size());
        reader.feed(piece, [&](const GameMessage &record) {
            note(QStringLiteral("%1 <- %2")
                     .arg(&to == &a ? "A" : "B", QString::fromLatin1(record.command)));
            to.handleMessage(record);
        });
        observe();
    }

    // One read's worth of from's outbox, cut as the fixture's mode says.
    void deliverPiece(LoopbackHost &from)
    {
        switch (cuts) {
        case ByteByByte:
            deliver(from, 1);
            break;
        case WholeRecords:
            deliver(from, from.outbox.size());
            break;
        case RandomCuts:
            deliver(from, uniform(0, 3) == 0 ? 1 : uniform(1, 48));
            break;
        }
    }

    // Delivers everything both ways (replies included), piece by piece.
    void pumpAll()
    {
        for (int guard = 0; guard < 100000 && (!hostA.outbox.isEmpty() || !hostB.outbox.isEmpty());
             ++guard) {
            deliverPiece(hostA);
            deliverPiece(hostB);
        }
    }

    // One timer tick on each copy whose timer is on.
    void tick()
    {
        if (a.timerEnabled)
            a.tick();
        observe();
        if (b.timerEnabled)
            b.tick();
        observe();
        ++ticks;
    }

    // Bookkeeping after every call into an engine: game ends and completed games.
    void observe()
    {
        watch(a, wasOverA, endsA, gamesDoneA);
        watch(b, wasOverB, endsB, gamesDoneB);
    }

    // Nothing moves and nothing is on its way: the two boards must show one position.
    bool quiescent() const
    {
        return inFlight() == 0 && !Animating(a) && !Animating(b) && !a.gameOverShowing
            && !b.gameOverShowing && a.eventQueue.empty() && b.eventQueue.empty();
    }

    // Checks that hold at every moment. Empty when they do.
    QString checkAlways() const
    {
        if (IsPlaying(a.turnState()) && IsPlaying(b.turnState()))
            return QStringLiteral("both copies play at once: %1 / %2")
                .arg(TurnStateName(a.turnState()), TurnStateName(b.turnState()));
        if (a.turnState() == TurnState::Throw && b.turnState() == TurnState::Throw
            && !(a.firstThrowPhase() && b.firstThrowPhase()))
            return QStringLiteral("both copies are to throw outside the opening throws");
        const size_t n = size_t(std::min(gamesDoneA, gamesDoneB)); // games scored on both
        for (size_t i = 0; i < n; ++i) {
            // Both copies decide the mars from the loser's tray, each on its own board.
            const bool marsA = endsA[i].won ? endsA[i].partnerTray == 0 : endsA[i].myTray == 0;
            const bool marsB = endsB[i].won ? endsB[i].partnerTray == 0 : endsB[i].myTray == 0;
            if (endsA[i].won != endsB[i].won && marsA != marsB)
                return QStringLiteral("game %1: only %2 counts it as a mars")
                    .arg(i + 1)
                    .arg(marsA ? "A" : "B");
            if (endsA[i].won == endsB[i].won)
                return QStringLiteral("game %1 ended as %2 on both copies")
                    .arg(i + 1)
                    .arg(endsA[i].won ? "won" : "lost");
        }
        return {};
    }

    // Checks for a quiescent moment. Empty when they hold.
    QString checkQuiescent()
    {
        ++checks;
        QString out = checkAlways();
        if (!out.isEmpty())
            return out;
        out = BoardsMirror(a, b);
        if (!out.isEmpty())
            return QStringLiteral("boards differ:\n") + out;
        out = a.checkBoardInvariants();
        if (!out.isEmpty())
            return QStringLiteral("A: ") + out;
        out = b.checkBoardInvariants();
        if (!out.isEmpty())
            return QStringLiteral("B: ") + out;
        const int active = int(IsActive(a.turnState())) + int(IsActive(b.turnState()));
        if (active == 0)
            return QStringLiteral("nobody can act: %1 / %2")
                .arg(TurnStateName(a.turnState()), TurnStateName(b.turnState()));
        if (active == 2 && !(a.turnState() == TurnState::Throw && b.turnState() == TurnState::Throw))
            return QStringLiteral("both copies can act: %1 / %2")
                .arg(TurnStateName(a.turnState()), TurnStateName(b.turnState()));
        if (gamesDoneA != gamesDoneB)
            return QStringLiteral("games completed differ: %1 vs %2")
                .arg(gamesDoneA)
                .arg(gamesDoneB);
        const std::pair<QString, QString> labels[] = {
            { a.view.resultLabel, b.view.resultLabel },
            { a.view.marsLabel, b.view.marsLabel },
            { a.view.result7Label, b.view.result7Label },
            { a.view.mars7Label, b.view.mars7Label },
        };
        for (const auto &[la, lb] : labels) {
            if (la != Swapped(lb))
                return QStringLiteral("score labels are not each other's mirror: %1 vs %2")
                    .arg(la, lb);
        }
        if (a.view.gameNameLabel != b.view.gameNameLabel)
            return QStringLiteral("game labels differ: %1 vs %2")
                .arg(a.view.gameNameLabel, b.view.gameNameLabel);
        return {};
    }

    static QString Swapped(const QString &score)
    {
        const QStringList parts = score.split(QLatin1Char(':'));
        return parts.size() == 2 ? parts[1] + QLatin1Char(':') + parts[0] : score;
    }

    QString describe() const
    {
        return QStringLiteral("seed %1, game \"%2\", games done %3/%4, tick %5\nA: %6B: %7")
                   .arg(seed)
                   .arg(gameName)
                   .arg(gamesDoneA)
                   .arg(gamesDoneB)
                   .arg(ticks)
                   .arg(DumpState(a), DumpState(b))
            + QStringLiteral("recent:\n  ") + recent.join(QStringLiteral("\n  "));
    }

    // Does what the player chooses and notes it.
    RandomPlayer::Action actFor(RandomPlayer &p)
    {
        Engine &e = &p == &playerA ? a : b;
        const RandomPlayer::Action done = p.act();
        const char *who = &p == &playerA ? "A" : "B";
        switch (done) {
        case RandomPlayer::Threw:
            note(QStringLiteral("%1 throws %2-%3").arg(who).arg(e.leftValue).arg(e.rightValue));
            break;
        case RandomPlayer::Moved:
            note(QStringLiteral("%1 moves %2 -> %3 with %4")
                     .arg(who)
                     .arg(e.moveFrom)
                     .arg(e.moveTo)
                     .arg(e.selectedValue));
            break;
        case RandomPlayer::Resigned:
            note(QStringLiteral("%1 resigns").arg(who));
            break;
        case RandomPlayer::AttachedDie:
            note(QStringLiteral("%1 attaches %2").arg(who).arg(e.selectedValue));
            break;
        default:
            break;
        }
        observe();
        return done;
    }

    // --- Lockstep: one action, then deliver and tick until both copies have settled. ------

    // Ticks (delivering after each tick) until neither copy animates, nothing is in flight,
    // no end-of-game period runs and no queued event is waiting to be processed.
    QString settle(int maxTicks = 20000)
    {
        for (int i = 0; i < maxTicks; ++i) {
            pumpAll();
            const bool busy = Animating(a) || Animating(b) || a.gameOverShowing || b.gameOverShowing
                || EventProcessable(a) || EventProcessable(b) || inFlight() > 0;
            if (!busy)
                return {};
            tick();
            const QString bad = checkAlways();
            if (!bad.isEmpty())
                return bad;
        }
        return QStringLiteral("the copies did not settle within %1 ticks").arg(maxTicks);
    }

    // Plays until both copies have completed `games` games. Empty when all went well.
    QString runLockstep(int games, long long maxActions = 0)
    {
        if (maxActions == 0)
            maxActions = 3000LL * games + 1000;
        QString bad = settle();
        for (long long n = 0; bad.isEmpty() && n < maxActions; ++n) {
            // Stop at a settled moment with the same number of games scored on both copies
            // (one of them may already have scored a further game that the other has not).
            if (gamesDoneA >= games && gamesDoneA == gamesDoneB && quiescent())
                return {};
            bad = checkQuiescent();
            if (!bad.isEmpty())
                break;
            RandomPlayer *p = nullptr;
            if (playerA.wantsToAct() && playerB.wantsToAct())
                p = uniform(0, 1) ? &playerA : &playerB;
            else if (playerA.wantsToAct())
                p = &playerA;
            else if (playerB.wantsToAct())
                p = &playerB;
            if (!p) {
                bad = QStringLiteral("no player can act");
                break;
            }
            if (uniform(0, 19) == 0)
                (p == &playerA ? playerB : playerA).misclick();
            if (uniform(0, 199) == 0)
                chat(uniform(0, 1) ? a : b);
            actFor(*p);
            if (!playerA.error().isEmpty() || !playerB.error().isEmpty()) {
                bad = QStringLiteral("player: ") + playerA.error() + playerB.error();
                break;
            }
            bad = settle();
        }
        if (bad.isEmpty() && (gamesDoneA < games || gamesDoneB < games))
            bad = QStringLiteral("games did not finish within the action bound");
        return bad.isEmpty() ? QString() : bad + QStringLiteral("\n") + describe();
    }

    // --- Interleaved: both copies tick all the time, records arrive late and in pieces, and
    // each player acts after a random pause, also while the other copy is still animating. ---

    QString runInterleaved(int games, long long maxTicks = 0)
    {
        if (maxTicks == 0)
            maxTicks = 40000LL * games + 10000;
        int waitA = 0, waitB = 0;
        int stallA = 0, stallB = 0; // steps during which a direction delivers nothing
        for (long long step = 0; step < maxTicks; ++step) {
            // Stop at a settled moment with the same number of games scored on both copies
            // (one of them may already have scored a further game that the other has not).
            if (gamesDoneA >= games && gamesDoneA == gamesDoneB && quiescent())
                return {};
            if (actAfterPause(playerA, waitA) || actAfterPause(playerB, waitB)) {
                if (!playerA.error().isEmpty() || !playerB.error().isEmpty())
                    return QStringLiteral("player: ") + playerA.error() + playerB.error()
                        + QStringLiteral("\n") + describe();
            }
            if (uniform(0, 99) == 0)
                (uniform(0, 1) ? playerA : playerB).misclick();
            if (resignAnyTime && uniform(0, 2999) == 0) {
                // A resignation while the partner is playing.
                Engine &e = uniform(0, 1) ? a : b;
                if (e.turnState() == TurnState::Waiting && !e.gameOverShowing && e.view.resignEnabled
                    && resignAllowed(e)) {
                    e.resign();
                    note(QStringLiteral("%1 resigns while waiting").arg(&e == &a ? "A" : "B"));
                    observe();
                }
            }
            if (uniform(0, 999) == 0)
                chat(uniform(0, 1) ? a : b);
            deliverLate(hostA, stallA);
            deliverLate(hostB, stallB);
            tick();
            QString bad = checkAlways();
            if (bad.isEmpty() && quiescent())
                bad = checkQuiescent();
            if (!bad.isEmpty())
                return bad + QStringLiteral("\n") + describe();
        }
        return QStringLiteral("games did not finish within %1 ticks\n").arg(maxTicks) + describe();
    }

    // Chat lines each copy sent, in order; the partner's host must show exactly these.
    QStringList chatFromA, chatFromB;
    void chat(Engine &from)
    {
        QStringList &sent = &from == &a ? chatFromA : chatFromB;
        const QString line = QStringLiteral("ред %1: добра игра!").arg(sent.size() + 1);
        sent << line;
        from.sendChat(line);
    }

private:
    int uniform(int lo, int hi)
    {
        return lo >= hi ? lo : std::uniform_int_distribution<int>(lo, hi)(m_rng);
    }

    static void watch(const Engine &e, bool &wasOver, std::vector<GameEnd> &ends, int &done)
    {
        if (e.gameOverShowing && !wasOver)
            ends.push_back({ e.turnState() == TurnState::Won, 0, 0, e.gameMode });
        if (e.gameOverShowing) {
            // The result can still change during the period (two resignations at once are
            // settled when the second arrives); the trays are what the scoring will read.
            ends.back().won = e.turnState() == TurnState::Won;
            ends.back().myTray = e.checkerCount(MyTray);
            ends.back().partnerTray = e.checkerCount(PartnerTray);
        }
        if (!e.gameOverShowing && wasOver) {
            ++done;
            ends.back().won = e.turnState() == TurnState::Throw; // the winner begins the next game
        }
        wasOver = e.gameOverShowing;
    }

    bool actAfterPause(RandomPlayer &p, int &wait)
    {
        if (!p.wantsToAct()) {
            wait = uniform(0, 3) == 0 ? 0 : uniform(0, 40);
            return false;
        }
        if (wait-- > 0)
            return false;
        actFor(p);
        wait = uniform(0, 25);
        return true;
    }

    void deliverLate(LoopbackHost &from, int &stall)
    {
        if (stall > 0) {
            --stall;
            return;
        }
        if (uniform(0, 99) < 3)
            stall = uniform(5, 120);
        else if (uniform(0, 99) < 40)
            deliverPiece(from);
    }

    bool wasOverA = false, wasOverB = false;
    std::mt19937 m_rng;
};

} // namespace tabla::testing
