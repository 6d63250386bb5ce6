// Word-wide reading of a board row: the 16 slots are read as two 64-bit words and tested
// all at once, which keeps the legality tests cheap enough to ask for every row and die.
#pragma once

#include "board.h"

#include <bit>
#include <cstring>
#include <initializer_list>

namespace tabla::rowbits {

constexpr quint64 HighBits = 0x8080808080808080ULL;
constexpr quint64 Low7Bits = 0x7F7F7F7F7F7F7F7FULL;
constexpr quint64 HighNibbles = 0xF0F0F0F0F0F0F0F0ULL;

// The high bit of each byte is set where that byte is not zero.
constexpr quint64 nonZeroBytes(quint64 x)
{
    return (((x & Low7Bits) + Low7Bits) | x) & HighBits;
}

// The high bit of each byte is set where that byte is a local checker id (1..15).
constexpr quint64 mineBytes(quint64 x)
{
    return nonZeroBytes(x) & ~nonZeroBytes(x & HighNibbles);
}

struct Words
{
    quint64 Low; // slots 1..8
    quint64 High; // slots 9..16
};

inline Words readWords(const BoardRow &row)
{
    static_assert(sizeof(row.checkers) == 2 * sizeof(quint64));
    Words w;
    std::memcpy(&w.Low, row.checkers.data(), sizeof w.Low);
    std::memcpy(&w.High, row.checkers.data() + sizeof w.Low, sizeof w.High);
    return w;
}

inline int count(const BoardRow &row)
{
    const Words w = readWords(row);
    return std::popcount(nonZeroBytes(w.Low)) + std::popcount(nonZeroBytes(w.High));
}

inline bool holdsMine(const BoardRow &row)
{
    const Words w = readWords(row);
    return (mineBytes(w.Low) | mineBytes(w.High)) != 0;
}

// The value in the highest occupied slot, 0 for an empty row.
inline int top(const BoardRow &row)
{
    if constexpr (std::endian::native == std::endian::little) {
        const Words w = readWords(row);
        for (quint64 word : { w.High, w.Low }) {
            const quint64 nonZero = nonZeroBytes(word);
            if (nonZero != 0) {
                const int shift = (63 - std::countl_zero(nonZero)) & ~7;
                return int((word >> shift) & 0xFF);
            }
        }
        return 0;
    } else {
        for (int s = SlotCount; s >= 1; --s) {
            if (row.slot(s) != 0)
                return row.slot(s);
        }
        return 0;
    }
}

} // namespace tabla::rowbits
