// The features are counted for each side in its own row numbers, where it moves from 24 down
// to 1, enters from 25 (its bar) and bears off below 1: for the local player these are the
// board's rows, for the partner mirrorRow() of them. mirrorRow() also turns a row of one side
// into the other side's number for the same place, whichever side it starts from.
#include "ai/evaluation.h"

#include "model/plays.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tabla::ai {

using model::GameMode;
using model::Side;

namespace {

constexpr int Bar = 25; // a side's bar in its own row numbers

// In how many of the 36 throws a checker can travel exactly `distance` pips with one die or a
// sum of dice (blocks in between left out): how often a lone checker that far ahead is hit.
constexpr std::array<int, 13> ShotsAt = { 0, 11, 12, 14, 15, 15, 17, 6, 6, 5, 3, 2, 3 };

// One side of the position in its own row numbers.
struct SideBoard
{
    std::array<quint8, Bar + 1> total {}; // its checkers on the row, a pinned one included
    std::array<quint8, Bar + 1> mobile {}; // those that can move (the side is on top)
    quint32 pinned = 0; // bit i: its checker is pinned at the bottom of row i
    quint32 noLanding = 0; // bit i: it may not land on row i
    quint32 lone = 0; // bit i: its single checker alone on the point (can be hit or pinned)
    int off = 0;
    int pips = 0;
};

SideBoard sideBoard(const model::Position &pos, Side side)
{
    const GameMode mode = pos.mode();
    const Side other = model::otherSide(side);
    SideBoard board;
    for (int row = 1; row <= model::PointCount; ++row) {
        const int own = side == Side::Mine ? row : model::mirrorRow(mode, row);
        const int n = pos.count(row, side);
        const int total = pos.count(row);
        const Side top = pos.top(row);
        board.total[own] = quint8(n);
        if (top == side)
            board.mobile[own] = quint8(n);
        if (pos.pinned(row) == side)
            board.pinned |= 1u << own;
        // The other side on top blocks a landing in Gulbara always, elsewhere from two checkers.
        if (top == other && (mode == GameMode::Gulbara || total >= 2))
            board.noLanding |= 1u << own;
        if (n == 1 && total == 1 && mode != GameMode::Gulbara)
            board.lone |= 1u << own;
        board.pips += own * n;
    }
    const int bar = pos.count(side == Side::Mine ? model::MyBar : model::PartnerBar, side);
    board.total[Bar] = board.mobile[Bar] = quint8(bar);
    board.pips += Bar * bar;
    board.off = pos.count(side == Side::Mine ? model::MyTray : model::PartnerTray, side);
    return board;
}

// What a lone checker on own row `row` loses when it is hit (to the bar) or pinned, in pips.
float lossWhenCaught(GameMode mode, int row)
{
    if (mode == GameMode::Tapa) {
        // A pinned checker is stuck until the other side moves off; outside the home it also
        // stops all bearing off, and in the other side's home that lasts to its very end.
        if (row >= 19)
            return 60.0f;
        return row >= 7 ? 30.0f : 12.0f;
    }
    return float(Bar - row) + 8.0f; // the pips back to the bar, and the turn spent entering
}

// How far a side gets in a turn on average, in pips and in moves. A throw of two dice is 7
// pips, two moves. A double is four moves of its value; in Gulbara and Chelebi every higher
// double follows it (not in the first turn, left out here), so a double of d is 4 * (d + .. + 6)
// pips in 4 * (7 - d) moves: about 61 pips and 14 moves for a double, against 14 and 4, and
// a turn is about 16 pips and 4 moves there, 8.17 pips elsewhere.
struct Pace
{
    float pips;
    float moves;
};

Pace paceOf(GameMode mode)
{
    if (model::chainsDoubles(mode))
        return { 5.0f / 6.0f * 7.0f + 364.0f / 36.0f, 5.0f / 6.0f * 2.0f + 84.0f / 36.0f };
    // 8.17 pips; the moves counted as two, those of a throw of two dice.
    return { 5.0f / 6.0f * 7.0f + 84.0f / 36.0f, 2.0f };
}

// The turns a side needs to bear off everything, roughly: its pips at the game's pace, but
// never fewer than its checkers left at the game's moves a turn.
float turnsToFinish(const SideBoard &side, const Pace &pace)
{
    return std::max(
        float(side.pips) / pace.pips, float(model::CheckersPerSide - side.off) / pace.moves);
}

void sideFeatures(
    GameMode mode, const SideBoard &me, const SideBoard &them, std::array<float, FeatureCount> &out)
{
    out.fill(0.0f);
    out[int(Feature::Pips)] = float(me.pips);
    out[int(Feature::BorneOff)] = float(me.off);

    // Shots at lone checkers: the other side's movable checkers 1..12 pips behind one (in their
    // own direction); with checkers on their bar only those, which must enter first.
    if (me.lone != 0) {
        float risk = 0.0f;
        quint32 lone = me.lone;
        while (lone != 0) {
            const int row = std::countr_zero(lone);
            lone &= lone - 1;
            const int theirs = model::mirrorRow(mode, row);
            int shots = 0;
            for (int d = 1; d <= 12 && theirs + d <= Bar; ++d) {
                if (them.mobile[theirs + d] == 0)
                    continue;
                if (them.total[Bar] != 0 && theirs + d != Bar)
                    continue;
                shots += ShotsAt[d];
            }
            if (shots != 0)
                risk += float(std::min(shots, 36)) / 36.0f * lossWhenCaught(mode, row);
        }
        out[int(Feature::BlotRisk)] = risk;
    }

    if (me.pinned != 0) {
        const quint32 pinned = me.pinned;
        out[int(Feature::Pinned)] = float(std::popcount(pinned));
        out[int(Feature::PinnedAway)] = float(std::popcount(pinned & ~0x7Fu)); // rows 7..24
        out[int(Feature::PinnedStart)] = float(std::popcount(pinned & ~0x7FFFFu)); // rows 19..24
    }

    // The other side's blocks within a throw ahead of each of my movable stacks.
    float blocked = 0.0f;
    int stacked = 0;
    int stragglers = 0;
    for (int row = 2; row <= Bar; ++row) {
        const int n = me.mobile[row];
        if (row <= model::PointCount)
            stacked += std::max(0, int(me.total[row]) - 3);
        if (row > 6)
            stragglers += int(me.total[row]) * (row - 6);
        if (n == 0)
            continue;
        const int low = std::max(1, row - 6);
        const quint32 ahead = ((1u << row) - 1) & ~((1u << low) - 1);
        const int b = std::popcount(me.noLanding & ahead);
        blocked += float(n * b * b) / 6.0f;
    }
    out[int(Feature::Blocked)] = blocked;
    out[int(Feature::Stacked)] = float(stacked);
    out[int(Feature::Stragglers)] = float(stragglers);

    if (me.total[Bar] != 0)
        out[int(Feature::BarEntry)]
            = float(me.total[Bar] * std::popcount(me.noLanding & 0x1F80000u)); // rows 19..24

    // The dice this side could not play at all: a double of such a value, or reaching it in
    // the rising doubles of Gulbara and Chelebi, leaves it stuck.
    {
        quint32 movable = 0;
        for (int row = 1; row <= model::PointCount; ++row) {
            if (me.mobile[row] != 0)
                movable |= 1u << row;
        }
        int highest = 0;
        bool home = me.total[Bar] == 0;
        for (int row = Bar; row >= 1 && highest == 0; --row) {
            if (me.total[row] != 0) {
                highest = row;
                home = home && row <= 6;
            }
        }
        float stuck = 0.0f;
        for (int d = 1; d <= 6; ++d) {
            bool playable;
            if (me.total[Bar] != 0 && mode != GameMode::Gulbara)
                playable = !(me.noLanding & (1u << (Bar - d)));
            else
                playable = ((movable >> d) & ~me.noLanding & 0x1FFFFFEu) != 0
                    || (home && ((movable & (1u << d)) || (highest < d && highest > 0)));
            if (!playable)
                stuck += float(d) / 6.0f;
        }
        out[int(Feature::Unplayable)] = stuck;
    }

    // A mars: nothing borne off when the other side finishes. Until a checker of mine is off I
    // need to bring the stragglers home and then bear one off.
    if (me.off == 0) {
        int lowest = Bar;
        for (int row = 1; row <= Bar; ++row) {
            if (me.total[row] != 0) {
                lowest = row;
                break;
            }
        }
        const Pace pace = paceOf(mode);
        const float myTurns = float(stragglers + std::min(lowest, 6)) / pace.pips + 0.5f;
        const float gap = myTurns - turnsToFinish(them, pace);
        out[int(Feature::MarsDanger)] = 1.0f / (1.0f + std::exp(-1.2f * gap));
    }
}

// The weights, in pips. Each side scores sum(weight * feature); a feature that is worse for
// its side has a negative weight.
// What counts of the lone checkers of the side that moves next, in Tabla. (In the other games
// this made the deeper search no better in trials, and they count them whole.)
constexpr float PartnerBlotShare = 0.35f;

constexpr Weights TablaWeights = {
    -1.0f, // Pips
    1.5f, // BorneOff
    -1.0f, // BlotRisk
    0.0f, // Pinned
    0.0f, // PinnedAway
    0.0f, // PinnedStart
    -2.0f, // Blocked
    -0.8f, // Stacked
    -2.0f, // BarEntry
    -40.0f, // MarsDanger
    0.0f, // Stragglers
    0.0f, // Unplayable
};

constexpr Weights GulbaraWeights = {
    -1.0f, // Pips
    1.5f, // BorneOff
    0.0f, // BlotRisk
    0.0f, // Pinned
    0.0f, // PinnedAway
    0.0f, // PinnedStart
    -3.0f, // Blocked
    -0.6f, // Stacked
    0.0f, // BarEntry
    -40.0f, // MarsDanger
    0.0f, // Stragglers
    0.0f, // Unplayable
};

constexpr Weights TapaWeights = {
    -1.0f, // Pips
    1.5f, // BorneOff
    -1.0f, // BlotRisk
    -10.0f, // Pinned
    -15.0f, // PinnedAway
    -35.0f, // PinnedStart
    -2.0f, // Blocked
    -0.6f, // Stacked
    0.0f, // BarEntry
    -40.0f, // MarsDanger
    0.0f, // Stragglers
    0.0f, // Unplayable
};

} // namespace

// Chelebi: as Tabla, and getting stuck matters more, since a stuck player's rising doubles
// go to the partner.
constexpr Weights ChelebiWeights = {
    -1.0f, // Pips
    1.5f, // BorneOff
    -1.0f, // BlotRisk
    0.0f, // Pinned
    0.0f, // PinnedAway
    0.0f, // PinnedStart
    -4.0f, // Blocked
    -0.8f, // Stacked
    -6.0f, // BarEntry
    -40.0f, // MarsDanger
    0.0f, // Stragglers
    -10.0f, // Unplayable
};

const Weights &defaultWeights(GameMode mode)
{
    switch (mode) {
    case GameMode::Gulbara:
        return GulbaraWeights;
    case GameMode::Tapa:
        return TapaWeights;
    case GameMode::Chelebi:
        return ChelebiWeights;
    case GameMode::Tabla:
        break;
    }
    return TablaWeights;
}

FeatureValues features(const model::Position &pos)
{
    const SideBoard mine = sideBoard(pos, Side::Mine);
    const SideBoard partner = sideBoard(pos, Side::Partner);
    FeatureValues values;
    sideFeatures(pos.mode(), mine, partner, values.side[0]);
    sideFeatures(pos.mode(), partner, mine, values.side[1]);
    return values;
}

float evaluate(const model::Position &pos, const Weights &weights)
{
    const int myOff = pos.mineCount(model::MyTray);
    const int partnerOff = pos.partnerCount(model::PartnerTray);
    if (myOff >= model::CheckersPerSide)
        return partnerOff == 0 ? WinValue + MarsValue : WinValue;
    if (partnerOff >= model::CheckersPerSide)
        return myOff == 0 ? -WinValue - MarsValue : -WinValue;
    const FeatureValues values = features(pos);
    float score = 0.0f;
    for (int f = 0; f < FeatureCount; ++f)
        score += weights[size_t(f)] * (values.side[0][size_t(f)] - values.side[1][size_t(f)]);
    // The partner moves next: its own lone checkers are less at risk than the count says, as
    // it may cover them or move them on before they can be hit.
    if (pos.mode() == GameMode::Tabla) {
        const size_t blots = size_t(Feature::BlotRisk);
        score += weights[blots] * (1.0f - PartnerBlotShare) * values.side[1][blots];
    }
    // A lead of many pips is close to a won game, and never quite one: the sum is bent to stay
    // within a won game's value, so that an average over throws that includes a lost game
    // weighs that loss on the same scale.
    return WinValue * std::tanh(score / WinValue);
}

float evaluate(const model::Position &pos)
{
    return evaluate(pos, defaultWeights(pos.mode()));
}

} // namespace tabla::ai
