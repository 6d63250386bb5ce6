// The computer partner's judgement of a position: a weighted sum of hand-made features of
// each side, the side to judge minus the other, in units of pips (the race counts one unit a
// pip). The same features serve all four games; which of them matter, and how much, differs
// by game and lives in the game's weights.
//
// The features are symmetric: a side's are the same whichever side's view they are counted in.
// The evaluation is made after a play of Side::Mine, with the partner to move next; the search
// applies it only there, so that a position is always judged with the same side to move.
#pragma once

#include "model/position.h"

#include <array>

namespace tabla::ai {

// The features of one side, each a number where more is worse for it unless noted.
enum class Feature : quint8 {
    Pips, // pips still to travel (a checker on the bar counts 25)
    BorneOff, // checkers borne off (more is better)
    BlotRisk, // lone checkers the other side can hit (or pin): chance of a shot times the pips lost
    Pinned, // own checkers pinned under the other side's (Tapa)
    PinnedAway, // of those, the ones outside the home, which stop bearing off
    PinnedStart, // of those, the ones in the other side's home, freed only at its very end
    Blocked, // how far the other side's points stand in the way of this side's checkers
    Stacked, // checkers above the third on one point (wasted, and a poor bearing off)
    BarEntry, // checkers on the bar times the other side's closed home points
    MarsDanger, // chance-like measure that this side bears nothing off before the other finishes
    Stragglers, // pips of own checkers outside the home (they must come in before bearing off)
    Unplayable, // the dice the side cannot play now, each by its value / 6 (a double of it stops)
    Count
};

constexpr int FeatureCount = int(Feature::Count);
using Weights = std::array<float, FeatureCount>;

// The weights each game ships with.
const Weights &defaultWeights(model::GameMode mode);

// The features of both sides of a position: [0] the local player's (Side::Mine), [1] the
// partner's.
struct FeatureValues
{
    std::array<std::array<float, FeatureCount>, 2> side {};
};
FeatureValues features(const model::Position &pos);

// How good the position is for Side::Mine, in pips: more is better, and always within
// +-WinValue. A won position (all fifteen borne off) is worth WinValue, and MarsValue more
// with a mars; a lost one the same below zero.
constexpr float WinValue = 120.0f;
constexpr float MarsValue = 40.0f;
float evaluate(const model::Position &pos, const Weights &weights);
float evaluate(const model::Position &pos);

} // namespace tabla::ai
