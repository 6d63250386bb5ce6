/*
 * Values a play by following it until the line stops. line() asks the game model what comes after
 * a stage; where another stage follows, bestOfStage() picks among its plays by calling line() one
 * depth deeper. expectedAfterReplies() runs bestLine() on the mirrored position for each throw and
 * averages the results. Play lists belong to per-depth generators, so a list still in use must not
 * share its depth with a new request.
 */
#include "ai/search.h"

#include <algorithm>

namespace tabla::ai {

using model::DoubleRole;
using model::DoubleStage;
using model::Play;
using model::Position;
using model::TurnStep;

Search::Search(int beam, const Weights *weights)
    : m_beam(std::max(1, beam))
    , m_weights(weights)
{ }

const std::vector<Play> &Search::plays(
    const Position &pos, int die1, int die2, int moves, int depth)
{
    // Growing a deque at its end leaves references to its elements valid, so lists held by callers
    // at smaller depths survive this.
    while (int(m_generators.size()) <= depth)
        m_generators.emplace_back();
    model::PlayGenerator &generator = m_generators[size_t(depth)];
    const std::vector<Play> &list
        = die1 == die2 ? generator.doublePlays(pos, die1, moves) : generator.plays(pos, die1, die2);
    m_work += qint64(list.size());
    return list;
}

LineEnd Search::line(const StageContext &context, const Play &play, int depth)
{
    const float value = this->value(play.position);
    // Die 0 marks a throw of two different dice: no stage can follow, so the static value stands.
    if (context.stage.die == 0 || play.end == model::PlayEnd::GameWon)
        return { value, play.position, true };
    const model::StageOutcome outcome = model::afterStage(
        play.position.mode(), context.role, context.firstTurn, context.stage, play);
    switch (outcome.step) {
    case TurnStep::GameWon:
    case TurnStep::PassTurn:
        return { value, play.position, true };
    case TurnStep::Throw:
        return { value, play.position, false };
    case TurnStep::NextStage:
        return bestOfStage(
            play.position, { context.role, context.firstTurn, outcome.stage }, depth);
    case TurnStep::HandOver: {
        // The partner plays the rest in its own view, as a finisher, and the value turns round.
        const LineEnd theirs = bestOfStage(
            play.position.mirrored(), { DoubleRole::Finisher, false, outcome.stage }, depth);
        // partnerThrows is relative too: true in the finisher's view means that this side throws
        // next, so it flips along with the sign.
        return { -theirs.value, theirs.position.mirrored(), !theirs.partnerThrows };
    }
    }
    return { value, play.position, true };
}

LineEnd Search::bestOfStage(const Position &pos, const StageContext &context, int depth)
{
    const DoubleStage &stage = context.stage;
    const std::vector<Play> &list = plays(pos, stage.die, stage.die, stage.moves, depth);
    if (list.size() == 1)
        return line(context, list.front(), depth + 1);
    while (int(m_order.size()) <= depth)
        m_order.emplace_back();
    std::vector<std::pair<float, int>> &order = m_order[size_t(depth)];
    order.clear();
    for (int i = 0; i < int(list.size()); ++i)
        order.emplace_back(value(list[size_t(i)].position), i);
    // Past the first two stages only the best-looking play is followed: the line stays narrow.
    const int beam = std::min(int(order.size()), depth <= 2 ? m_beam : 1);
    std::partial_sort(
        order.begin(), order.begin() + beam, order.end(), [](const auto &a, const auto &b) {
            // partial_sort is not stable; the index breaks ties, so equal values give the same
            // order on every run.
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
    LineEnd best;
    bool found = false;
    for (int k = 0; k < beam; ++k) {
        // `list` is only read here before the deeper calls, which use their own generators.
        LineEnd end = line(context, list[size_t(order[size_t(k)].second)], depth + 1);
        // The strict comparison leaves a tie with the earlier play, the one with the better static
        // value.
        if (!found || end.value > best.value) {
            best = end;
            found = true;
        }
    }
    return best;
}

float Search::bestLine(
    const Position &pos, const StageContext &context, int die1, int die2, int depth)
{
    // For a double the stage played comes from `context`, not from the dice, so the caller must
    // have filled it in.
    if (die1 == die2)
        return bestOfStage(pos, context, depth).value;
    const std::vector<Play> &list = plays(pos, die1, die2, 4, depth);
    float best = -2.0f * (WinValue + MarsValue);
    for (const Play &play : list)
        best = std::max(best, value(play.position));
    return best;
}

std::optional<float> Search::expectedAfterReplies(
    const Position &pos, std::chrono::steady_clock::time_point deadline)
{
    // Replies are searched at depths of their own, below any line of the player's own double.
    constexpr int ReplyDepth = 16;
    const Position theirs = pos.mirrored();
    float sum = 0.0f;
    for (int d1 = 1; d1 <= 6; ++d1) {
        for (int d2 = d1; d2 <= 6; ++d2) {
            // A sum over part of the throws is no average, so it is dropped.
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            StageContext context;
            if (d1 == d2)
                context.stage = DoubleStage { d1, 4, true };
            // 1-2 also falls as 2-1 and counts twice, 3-3 once: 15 * 2 + 6 = 36, the divisor
            // below.
            const float weight = d1 == d2 ? 1.0f : 2.0f;
            // Subtracted because bestLine() answers in the partner's view. At this depth
            // bestOfStage() follows a single play per stage.
            sum -= weight * bestLine(theirs, context, d1, d2, ReplyDepth);
        }
    }
    return sum / 36.0f;
}

} // namespace tabla::ai
