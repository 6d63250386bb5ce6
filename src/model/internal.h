// Internals shared by the model's sources (not part of its interface): the hash keys, and the
// move step and row test that move generation runs in its inner loop, inline.
#pragma once

#include "position.h"

#include <bit>

namespace tabla::model::internal {

// Hash keys, fixed at compile time by a splitmix64 sequence from a fixed seed, so every build
// on every platform gives every position the same hash. A count of 0 has the key 0: an empty
// row adds nothing, and a change of count n to m is one exclusive-or of key n and key m.
struct HashKeys
{
    std::array<std::array<quint64, CheckersPerSide + 1>, RowCount + 1> mine {};
    std::array<std::array<quint64, CheckersPerSide + 1>, RowCount + 1> partner {};
    std::array<quint64, RowCount + 1> pinnedMine {};
    std::array<quint64, RowCount + 1> pinnedPartner {};
    std::array<quint64, 4> mode {};
};

constexpr quint64 splitmix64(quint64 &state)
{
    quint64 z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

constexpr HashKeys makeHashKeys()
{
    HashKeys keys;
    quint64 state = 0x7461626C61ULL; // "tabla"
    for (int row = 1; row <= RowCount; ++row) {
        for (int n = 1; n <= CheckersPerSide; ++n) {
            keys.mine[row][n] = splitmix64(state);
            keys.partner[row][n] = splitmix64(state);
        }
        keys.pinnedMine[row] = splitmix64(state);
        keys.pinnedPartner[row] = splitmix64(state);
    }
    for (quint64 &key : keys.mode)
        key = splitmix64(state);
    return keys;
}

inline constexpr HashKeys Keys = makeHashKeys();

// Rows first..last as a bit set (bit r for row r); empty when first > last.
constexpr quint32 rowRange(int first, int last)
{
    return first > last ? 0u : ((2u << last) - 1) & ~((1u << first) - 1);
}

constexpr quint32 OutsideHome = rowRange(7, 24);
constexpr quint32 Home = rowRange(1, 6);

// Every row the local player may move from with `die` (a die 1..6), as canMove answers for
// each row.
inline quint32 movableRows(const Position &pos, int die)
{
    const int bar = pos.mineCount(MyBar);
    if (pos.mode() != GameMode::Gulbara && bar > 0) {
        // Only entering: the entry point must not have the partner on top of two or more.
        const int entry = 25 - die;
        return pos.top(entry) != Side::Partner || pos.count(entry) == 1 ? 1u << MyBar : 0u;
    }

    const quint32 movable = pos.mineTopPoints();
    // Moves that stay on the board: from rows die+1..24 onto a point that is not blocked
    // (bit r of blocked << die is the landing point of row r).
    quint32 rows = movable & ~(pos.blockedPoints() << die) & ~rowRange(0, die);

    // Bearing off: the row equal to the die, or with a higher die the highest home point
    // holding a checker of mine (any slot: one pinned there stops the rows below it).
    if (bar == 0 && (pos.mineRows() & OutsideHome) == 0) {
        rows |= movable & (1u << die) & Home;
        const quint32 home = pos.mineRows() & Home;
        if (home != 0) {
            const int highest = 31 - std::countl_zero(home);
            if (highest < die)
                rows |= movable & (1u << highest);
        }
    }
    return rows;
}

} // namespace tabla::model::internal

namespace tabla::model {

// A legal move of the local player from `from` (its top checker is mine) to `to` (a point it
// may land on, or MyTray). Such a move never changes which points are blocked: it leaves a
// point topped by mine and lands where the partner has at most one checker.
inline void Position::moveMineFast(int from, int to)
{
    using internal::Keys;
    // Move generation's inner loop: the rows are asserted, the whole board (isValid()) is left
    // to the checked moves, whose cost the search could not carry.
    assert((isPoint(from) || from == MyBar) && (isPoint(to) || to == MyTray) && m_mine[from] != 0);
    const quint32 fromBit = 1u << from;
    const int left = m_mine[from] - 1;
    m_hash ^= Keys.mine[from][left + 1] ^ Keys.mine[from][left];
    m_mine[from] = quint8(left);
    if (left == 0) {
        m_mineRows &= ~fromBit;
        if (m_pinnedPartner & fromBit) {
            // The last checker left a pinned one: it is free again, alone on its point.
            m_pinnedPartner &= ~fromBit;
            m_hash ^= Keys.pinnedPartner[from];
        }
    }

    const int here = m_mine[to];
    if (here == 0 && m_partner[to] != 0) {
        // A lone partner checker: pinned in Tapa, hit otherwise.
        if (m_mode == GameMode::Tapa) {
            m_pinnedPartner |= 1u << to;
            m_hash ^= Keys.pinnedPartner[to];
        } else {
            const int onBar = m_partner[PartnerBar];
            m_hash ^= Keys.partner[to][1] ^ Keys.partner[PartnerBar][onBar]
                ^ Keys.partner[PartnerBar][onBar + 1];
            m_partner[to] = 0;
            m_partner[PartnerBar] = quint8(onBar + 1);
        }
    }
    m_hash ^= Keys.mine[to][here] ^ Keys.mine[to][here + 1];
    m_mine[to] = quint8(here + 1);
    m_mineRows |= 1u << to;
}

} // namespace tabla::model
