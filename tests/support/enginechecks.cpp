/*
 * Read-only probes of running engines: small predicates on the turn, the animations and the event
 * queue, text dumps, and checks that return an empty string on success and a description of the
 * fault otherwise. The predicates build on each other, so a change to animating or
 * eventProcessable shifts the settled, idle and may-act answers as well. readPictures turns the
 * checker ids into a position, which boardFault then compares with the engine's own.
 * checkQuietCopies combines these with the mirror test for a pair and is meant for moments when
 * both copies are at rest.
 */
#include "enginechecks.h"

#include <QStringList>
#include <array>
#include <utility>

namespace tabla::testsupport {

bool isPlaying(TurnState s)
{
    return s == TurnState::Play || s == TurnState::FinishDouble;
}

bool isActive(TurnState s)
{
    return s == TurnState::Throw || isPlaying(s);
}

bool animating(const Engine &e)
{
    return e.animation().diceRolling || e.animation().moveAnimating;
}

bool eventProcessable(const Engine &e)
{
    return e.eventsPending() && e.readyForEvent() && e.turnState() == TurnState::Waiting
        && !e.eventQueue().empty();
}

bool isSettled(const Engine &e)
{
    // A throw that rolls on until a record of the partner comes (its secret, or the first
    // record that shows an initiator whether the dice are shared) waits for the partner, not
    // for the tick.
    const bool rollWaitsForPartner = e.throwAwaited() && !e.animation().moveAnimating;
    // A queued event counts here only if the next tick could process it, so an engine whose turn
    // is not Waiting may be settled with a full queue.
    return (!animating(e) || rollWaitsForPartner) && !e.animation().gameOverShowing
        && !eventProcessable(e);
}

bool isIdle(const Engine &e)
{
    // Stricter than isSettled in two ways: a roll that waits for the partner still counts as an
    // animation, and a queued event counts even when it cannot be processed yet.
    return !animating(e) && !e.animation().gameOverShowing && e.eventQueue().empty();
}

bool mayAct(const Engine &e)
{
    return isActive(e.turnState()) && !animating(e) && !e.animation().gameOverShowing;
}

QString turnStateName(TurnState s)
{
    // Indexed by the numeric value of the state, so the order must follow TurnState, with Lost
    // last. A value beyond Lost is printed as its number, for example "ts?9", instead of reading
    // past the array.
    static const char *names[]
        = { "tsWaiting", "tsThrow", "tsPlay", "tsFinishDouble", "tsWon", "tsLost" };
    return s <= TurnState::Lost ? QString::fromLatin1(names[int(s)])
                                : QStringLiteral("ts?%1").arg(int(s));
}

QString dumpBoard(const Engine &e)
{
    QString out;
    for (int r = 1; r <= RowCount; ++r) {
        QStringList ids;
        for (int s = 1; s <= SlotCount; ++s) {
            // Empty slots are skipped, so a gap under a checker does not show in the printout;
            // readPictures reports it by row.
            if (e.board()[r].slot(s))
                ids << QString::number(e.board()[r].slot(s));
        }
        if (!ids.isEmpty())
            out += QStringLiteral("  %1: %2\n").arg(r).arg(ids.join(QLatin1Char(' ')));
    }
    return out;
}

QString dumpState(const Engine &e)
{
    // Each arg() fills the lowest-numbered place still open, so the calls must stay in the order
    // of the numbers. The hint, being free text, goes in last: a percent sign and digit inside it
    // can then no longer be mistaken for an open place.
    return QStringLiteral(
               "%1 mode=%2 first=%3 ready=%4 pending=%5 queue=%6 dice=%7-%8 used=%9%10 "
               "playable=%11%12 moves=%13 rolling=%14 moving=%15 gameover=%16 hint=\"%17\"\n")
               .arg(turnStateName(e.turnState()))
               .arg(int(e.gameMode()))
               .arg(e.firstThrowPhase())
               .arg(e.readyForEvent())
               .arg(e.eventsPending())
               .arg(e.eventQueue().size())
               .arg(e.dice().leftValue)
               .arg(e.dice().rightValue)
               .arg(e.dice().leftUsed)
               .arg(e.dice().rightUsed)
               .arg(e.dice().leftPlayable)
               .arg(e.dice().rightPlayable)
               .arg(int(e.dice().movesPlayed))
               .arg(e.animation().diceRolling)
               .arg(e.animation().moveAnimating)
               .arg(e.animation().gameOverShowing)
               .arg(e.view().hintText)
        + dumpBoard(e);
}

QString boardsMirror(const Engine &a, const Engine &b)
{
    // The rows are paired by mirrorRow with a's mode alone, so the comparison has a meaning only
    // when both modes are equal.
    if (a.gameMode() != b.gameMode())
        return QStringLiteral("game modes differ: %1 vs %2")
            .arg(int(a.gameMode()))
            .arg(int(b.gameMode()));
    auto side = [](quint8 id) { return id == 0 ? 0 : (isMine(id) ? 1 : 2); };
    QString out;
    for (int r = 1; r <= RowCount; ++r) {
        const int m = mirrorRow(a.gameMode(), r);
        for (int s = 1; s <= SlotCount; ++s) {
            const int sa = side(a.board()[r].slot(s));
            const int sb = side(b.board()[m].slot(s));
            // Exchanges the sides, 1 for mine and 2 for the partner's: where b holds its own
            // checker, sb is 1 and a must show 3 - 1 = 2. An empty slot stays 0.
            const int expected = sb == 0 ? 0 : 3 - sb;
            if (sa != expected) {
                out += QStringLiteral("row %1 slot %2 (other copy's row %3): side %4 vs %5\n")
                           .arg(r)
                           .arg(s)
                           .arg(m)
                           .arg(sa)
                           .arg(expected);
                // One line per row is enough, as a single missing checker can make the slots above
                // it differ too. The other rows are still compared.
                break;
            }
        }
    }
    return out;
}

namespace {

// The id checks of pictureFault; the position the pictures show in *shown.
QString readPictures(const Engine &e, model::Position *shown)
{
    const Engine::Board &board = e.board();
    for (quint8 id : board[0].checkers) {
        if (id != 0)
            return QStringLiteral("the unused row 0 holds a checker");
    }
    std::array<int, CheckerIdCount + 1> seenOn {}; // the row holding each id, 0 if none yet
    int placed = 0;
    for (int row = 1; row <= RowCount; ++row) {
        bool gap = false;
        for (int s = 1; s <= SlotCount; ++s) {
            const int id = board[row].slot(s);
            if (id == 0) {
                gap = true;
                continue;
            }
            if (gap)
                return QStringLiteral("row %1 has an empty slot under a checker").arg(row);
            // Has to come before seenOn[id] is touched, since the array ends at index
            // CheckerIdCount.
            if (!isValidCheckerId(id))
                return QStringLiteral("row %1 holds the invalid id %2").arg(row).arg(id);
            if (seenOn[id] != 0)
                return QStringLiteral("id %1 lies on row %2 and on row %3")
                    .arg(id)
                    .arg(seenOn[id])
                    .arg(row);
            seenOn[id] = row;
            ++placed;
        }
    }
    // Invalid and repeated ids have been ruled out by now, so a full count means that every id is
    // present. With 29 of 30 placed, the loop finds the absent one. A board without any checkers
    // passes.
    if (placed != 0 && placed != CheckerIdCount) {
        for (int id = 1; id <= CheckerIdCount; ++id) {
            if (seenOn[id] == 0)
                return QStringLiteral("id %1 lies on no row").arg(id);
        }
    }
    // The position the pictures show, slot by slot.
    *shown = model::Position::empty(e.gameMode());
    for (int row = 1; row <= RowCount; ++row) {
        // Stopping at the first empty slot loses nothing, because gaps were rejected above.
        // Pushing from slot 1 upwards keeps the order of the sides within a stack, and push may
        // refuse a stack that the game mode does not allow.
        for (int s = 1; s <= SlotCount && board[row].slot(s) != 0; ++s) {
            if (!shown->push(
                    row, isMine(board[row].slot(s)) ? model::Side::Mine : model::Side::Partner))
                return QStringLiteral("the board shows no position a game can hold:\n")
                    + dumpBoard(e);
        }
    }
    return {};
}

} // namespace

QString pictureFault(const Engine &e)
{
    model::Position shown;
    return readPictures(e, &shown);
}

QString boardFault(const Engine &e)
{
    model::Position shown;
    // On most faults shown has not been filled yet, so it must not be used after a failed reading.
    if (QString fault = readPictures(e, &shown); !fault.isEmpty())
        return fault;
    // While a move is shown its picture changes rows only on step 10; the game made it at once.
    const Animation &move = e.animation();
    // The pictures are one move behind here, so that move is made on the local copy before the
    // comparison. A partner's move has its rows passed through mirrorRow first, while an own move
    // uses them as they are.
    if (move.pictureBehind) {
        const bool moved = move.moveIsMine
            ? shown.moveMine(move.moveFrom, move.moveTo)
            : shown.applyPartnerMove(
                mirrorRow(e.gameMode(), move.moveFrom), mirrorRow(e.gameMode(), move.moveTo));
        if (!moved)
            return QStringLiteral("the move being shown does not fit its pictures:\n")
                + dumpBoard(e);
    }
    if (shown != e.position())
        return QStringLiteral("the board does not show the game's position %1:\n")
                   .arg(e.position().toText())
            + dumpBoard(e);
    return {};
}

QString swappedScore(const QString &score)
{
    const QStringList parts = score.split(QLatin1Char(':'));
    // "5:3" becomes "3:5". Text that does not hold exactly one colon comes back unchanged, so an
    // empty label is its own mirror.
    return parts.size() == 2 ? parts[1] + QLatin1Char(':') + parts[0] : score;
}

bool bothSettled(const Engine &a, const Engine &b)
{
    return isSettled(a) && isSettled(b);
}

QString checkQuietCopies(const Engine &a, const Engine &b)
{
    QString out = boardsMirror(a, b);
    if (!out.isEmpty())
        return QStringLiteral("boards differ:\n") + out;
    out = boardFault(a);
    if (!out.isEmpty())
        return QStringLiteral("A: ") + out;
    out = boardFault(b);
    if (!out.isEmpty())
        return QStringLiteral("B: ") + out;
    const int active = int(isActive(a.turnState())) + int(isActive(b.turnState()));
    if (active == 0)
        return QStringLiteral("nobody can act: %1 / %2")
            .arg(turnStateName(a.turnState()), turnStateName(b.turnState()));
    // Two active sides pass only as Throw against Throw; Throw against Play, for instance, is
    // reported.
    if (active == 2 && !(a.turnState() == TurnState::Throw && b.turnState() == TurnState::Throw))
        return QStringLiteral("both copies can act: %1 / %2")
            .arg(turnStateName(a.turnState()), turnStateName(b.turnState()));
    const std::pair<QString, QString> labels[] = {
        { a.view().resultLabel, b.view().resultLabel },
        { a.view().marsLabel, b.view().marsLabel },
        { a.view().result7Label, b.view().result7Label },
        { a.view().mars7Label, b.view().mars7Label },
    };
    for (const auto &[la, lb] : labels) {
        // "2:1" on A passes only against "1:2" on B.
        if (la != swappedScore(lb))
            return QStringLiteral("score labels are not each other's mirror: %1 vs %2").arg(la, lb);
    }
    if (a.view().gameNameLabel != b.view().gameNameLabel)
        return QStringLiteral("game labels differ: %1 vs %2")
            .arg(a.view().gameNameLabel, b.view().gameNameLabel);
    return {};
}

} // namespace tabla::testsupport
