// Move generation: a depth-first walk over the moves of a throw. The positions a play leaves
// are kept in a hash table, so that a position reached again (the same checkers moved in
// another order) is listed once.
//
// Two moves in a row, the second from a higher row than the first, can always be made the other
// way round and leave the same position: the first changes only its own row, the rows below it,
// the trays and the partner's bar, none of which decides whether the higher move is legal, and
// the lower move stays legal after the higher one (its point still has mine on top, nothing
// of mine is blocked by moves of mine, and a bear-off with a higher die was impossible while
// the higher checker stood above it). So after a move only rows no higher than its own are
// tried for the next one: every set of moves is met once in the order from high rows to low
// ones, which spares most orders of a double and half of the pairs of a throw. Whether a play
// ends after a move still looks at every row.
#include "plays.h"

#include "internal.h"
#include "rules.h"

#include <algorithm>
#include <bit>

namespace tabla::model {

namespace {

constexpr quint32 InitialTableSize = 1024;

// The rows the local player may move from with `die`: where canMove holds, provided the die is
// playable at all (with a checker on MyBar only entering makes it playable; movableRows already
// says so in every game but Gulbara, where the bar is never used).
quint32 legalRows(const Position &pos, int die)
{
    if (pos.mineCount(MyBar) > 0 && pos.mode() == GameMode::Gulbara && !canEnter(pos, die))
        return 0;
    return internal::movableRows(pos, die);
}

// Takes the highest row out of a non-empty bit set.
int takeHighest(quint32 &rows)
{
    const int row = 31 - std::countl_zero(rows);
    rows &= ~(1u << row);
    return row;
}

bool won(const Position &pos)
{
    return pos.mineCount(MyTray) >= CheckersPerSide;
}

} // namespace

QString movesToText(std::span<const Move> moves)
{
    if (moves.empty())
        return QStringLiteral("-");
    QStringList parts;
    for (const Move &m : moves)
        parts << QStringLiteral("%1-%2/%3").arg(rowName(m.from), rowName(m.to)).arg(m.die);
    return parts.join(QLatin1Char(' '));
}

// The generator ------------------------------------------------------------------------------

PlayGenerator::PlayGenerator()
    : m_table(InitialTableSize)
{ }

void PlayGenerator::startCall()
{
    m_plays.clear();
    m_used = 0;
    if (++m_stamp == 0) {
        // After 2^32 calls the stamps start again: forget the old ones.
        for (Slot &slot : m_table)
            slot.stamp = 0;
        m_stamp = 1;
    }
}

// Records `pos` under `index` unless an equal position is recorded already; `stored(i)` gives
// the position recorded under index i. True if it was new.
template <typename Stored>
bool PlayGenerator::insert(const Position &pos, quint32 index, Stored stored)
{
    if ((m_used + 1) * 2 > m_table.size())
        growTable();
    const size_t mask = m_table.size() - 1;
    const quint64 hash = pos.hash();
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot &slot = m_table[i];
        if (slot.stamp != m_stamp) {
            slot = { hash, index, m_stamp };
            ++m_used;
            return true;
        }
        if (slot.hash == hash && stored(slot.index) == pos)
            return false;
    }
}

void PlayGenerator::growTable()
{
    std::vector<Slot> old(m_table.size() * 2);
    old.swap(m_table);
    const size_t mask = m_table.size() - 1;
    for (const Slot &slot : old) {
        if (slot.stamp != m_stamp)
            continue;
        size_t i = slot.hash & mask;
        while (m_table[i].stamp == m_stamp)
            i = (i + 1) & mask;
        m_table[i] = slot;
    }
}

void PlayGenerator::addPlay(
    const Position &pos, const std::array<Move, 4> &moves, int count, PlayEnd end)
{
    Play &play = m_plays.emplace_back();
    play.position = pos;
    play.moveArray = moves;
    play.moveCount = quint8(count);
    play.end = end;
}

// The play is listed unless one leaving the same position is listed already.
void PlayGenerator::addDistinctPlay(
    const Position &pos, const std::array<Move, 4> &moves, int count, PlayEnd end)
{
    const auto stored = [this](quint32 i) -> const Position & { return m_plays[i].position; };
    if (insert(pos, quint32(m_plays.size()), stored))
        addPlay(pos, moves, count, end);
}

const std::vector<Play> &PlayGenerator::plays(const Position &pos, int die1, int die2)
{
    if (die1 == die2)
        return doublePlays(pos, die1, 4);
    startCall();
    if (!isValidDie(die1) || !isValidDie(die2))
        return m_plays;

    const int high = std::max(die1, die2);
    const int low = std::min(die1, die2);
    std::array<Move, 4> path {};
    for (const int first : { high, low }) {
        const int second = first == high ? low : high;
        quint32 firstRows = legalRows(pos, first);
        while (firstRows != 0) {
            const int from = takeHighest(firstRows);
            const int to = targetRow(from, first);
            Position afterFirst = pos;
            afterFirst.moveMineFast(from, to);
            path[0] = { quint8(from), quint8(to), quint8(first) };
            if (won(afterFirst)) {
                addDistinctPlay(afterFirst, path, 1, PlayEnd::GameWon);
                continue;
            }
            quint32 secondRows = legalRows(afterFirst, second);
            if (secondRows == 0) {
                addDistinctPlay(afterFirst, path, 1, PlayEnd::Stuck);
                continue;
            }
            secondRows &= internal::rowRange(0, from);
            while (secondRows != 0) {
                const int from2 = takeHighest(secondRows);
                const int to2 = targetRow(from2, second);
                Position afterSecond = afterFirst;
                afterSecond.moveMineFast(from2, to2);
                path[1] = { quint8(from2), quint8(to2), quint8(second) };
                addDistinctPlay(
                    afterSecond, path, 2, won(afterSecond) ? PlayEnd::GameWon : PlayEnd::Complete);
            }
        }
    }
    if (m_plays.empty())
        addPlay(pos, {}, 0, PlayEnd::Stuck);
    return m_plays;
}

const std::vector<Play> &PlayGenerator::doublePlays(const Position &pos, int die, int moves)
{
    startCall();
    if (!isValidDie(die) || moves < 1 || moves > 4)
        return m_plays;
    std::array<Move, 4> path {};
    stage(pos, die, moves, path, 0, RowCount);
    return m_plays;
}

// Plays `left` more moves of `die` from `pos`, reached by the first `depth` moves of `path`;
// the next move comes from row `highest` or below (see the top of this file).
void PlayGenerator::stage(
    const Position &pos, int die, int left, std::array<Move, 4> &path, int depth, int highest)
{
    if (left == 0) {
        addDistinctPlay(pos, path, depth, PlayEnd::Complete);
        return;
    }
    quint32 rows = legalRows(pos, die);
    if (rows == 0) {
        addDistinctPlay(pos, path, depth, PlayEnd::Stuck);
        return;
    }
    rows &= internal::rowRange(0, highest);
    while (rows != 0) {
        const int from = takeHighest(rows);
        const int to = targetRow(from, die);
        Position next = pos;
        next.moveMineFast(from, to);
        path[depth] = { quint8(from), quint8(to), quint8(die) };
        if (won(next))
            addDistinctPlay(next, path, depth + 1, PlayEnd::GameWon);
        else
            stage(next, die, left - 1, path, depth + 1, from);
    }
}

std::vector<Play> legalPlays(const Position &pos, int die1, int die2)
{
    PlayGenerator generator;
    return generator.plays(pos, die1, die2);
}

std::vector<Play> doubleStagePlays(const Position &pos, int die, int moves)
{
    PlayGenerator generator;
    return generator.doublePlays(pos, die, moves);
}

// Doubles ------------------------------------------------------------------------------------

bool chainsDoubles(GameMode mode)
{
    return mode == GameMode::Gulbara || mode == GameMode::Chelebi;
}

QList<DoubleStage> doubleStages(GameMode mode, int die, bool firstTurn)
{
    QList<DoubleStage> stages;
    if (!isValidDie(die))
        return stages;
    const int last = chainsDoubles(mode) && !firstTurn ? 6 : die;
    for (int d = die; d <= last; ++d)
        stages.append(DoubleStage { d, 4, d == die });
    return stages;
}

StageOutcome afterStage(
    GameMode mode, DoubleRole role, bool firstTurn, const DoubleStage &stage, const Play &play)
{
    const bool chains = chainsDoubles(mode);
    switch (play.end) {
    case PlayEnd::GameWon:
        return { TurnStep::GameWon, {} };
    case PlayEnd::Stuck:
        if (!chains)
            return { TurnStep::PassTurn, {} };
        // A finisher never hands the double back.
        if (role == DoubleRole::Finisher)
            return { TurnStep::Throw, {} };
        // Nothing of the thrown dice playable: the turn passes as after any such throw.
        if ((stage.thrown && play.moveCount == 0) || firstTurn)
            return { TurnStep::PassTurn, {} };
        return { TurnStep::HandOver, { stage.die, stage.moves - play.moveCount, false } };
    case PlayEnd::Complete:
        break;
    }
    if (!chains || firstTurn)
        return { TurnStep::PassTurn, {} };
    if (stage.die >= 6)
        return { role == DoubleRole::Thrower ? TurnStep::PassTurn : TurnStep::Throw, {} };
    return { TurnStep::NextStage, { stage.die + 1, 4, false } };
}

} // namespace tabla::model
