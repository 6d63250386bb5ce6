// The search behind the player: the value of a play for the side that makes it, looking
// through the rest of a double (the higher doubles of Gulbara and Chelebi, and the rest that a
// stuck player hands over) and, at the strongest level, through every throw of the partner.
// Internal to the library.
#pragma once

#include "ai/evaluation.h"
#include "model/plays.h"

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

namespace tabla::ai {

// Where a stage of play stands: who plays which stage of a double. For a throw of two
// different dice `stage` is unused (die 0) and the play ends the turn.
struct StageContext
{
    model::DoubleRole role = model::DoubleRole::Thrower;
    bool firstTurn = false;
    model::DoubleStage stage;
};

// Where a play leads once the rest of its double has been played as the search expects.
struct LineEnd
{
    float value = 0.0f; // for the side that made the play
    model::Position position; // seen from that side
    bool partnerThrows = true; // the partner throws next (otherwise the side itself does)
};

class Search
{
public:
    // `beam`: how many of the best-looking plays of each later stage of a double are followed.
    // `weights`: the evaluation's weights when not the game's own (they must outlive the search).
    explicit Search(int beam, const Weights *weights = nullptr);

    // The evaluation of `pos` with the search's weights.
    float value(const model::Position &pos) const
    {
        return m_weights ? evaluate(pos, *m_weights) : evaluate(pos);
    }
    void setWeights(const Weights *weights) { m_weights = weights; }

    // The value of `play` for the side to move in the position it was made from.
    LineEnd line(const StageContext &context, const model::Play &play, int depth = 1);

    // The partner's best line in `pos` (partner's view: Side::Mine is the partner) for the
    // throw die1-die2, seen from the partner's side.
    float bestLine(
        const model::Position &pos, const StageContext &context, int die1, int die2, int depth);

    // The value for Side::Mine of `pos` with the partner to throw: the average, over the 21
    // throws, of the partner's best reply (the partner plays its rest of a double greedily).
    // Gives up, with no value, once `deadline` has passed (checked between throws).
    std::optional<float> expectedAfterReplies(
        const model::Position &pos, std::chrono::steady_clock::time_point deadline);

    // The plays of a stage from a generator kept for `depth` (the list lives until the next
    // call at that depth).
    const std::vector<model::Play> &plays(
        const model::Position &pos, int die1, int die2, int moves, int depth);

    // Plays generated so far: a measure of the work done, the same on every machine.
    qint64 work() const { return m_work; }

private:
    LineEnd bestOfStage(const model::Position &pos, const StageContext &context, int depth);

    int m_beam;
    const Weights *m_weights = nullptr;
    qint64 m_work = 0;
    std::deque<model::PlayGenerator> m_generators; // one per depth, made when first needed
    std::deque<std::vector<std::pair<float, int>>> m_order; // per depth: static value, index
};

} // namespace tabla::ai
