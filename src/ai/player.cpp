// The computer partner's player. Where its game ships a learned network (network.h) the levels
// judge by it and differ in how far they look and how well they see:
//   Beginner  every play by the network's value of what it leaves, each value blurred by a
//             random error of its own (noise(): the same for the same seed and position), the
//             best of the blurred values taken;
//   Advanced  the network's best play, nothing further;
//   Master    the network's best plays, each one step further: the partner's 21 throws, or the
//             rest of a double followed through (chooseByNetwork()).
// Without a network (a game that has none, a network that was refused, or weights set for a
// trial) every level judges with the hand-made evaluation (evaluation.h) instead:
//   Beginner  the position each play leaves, blurred by random noise, nothing further;
//   Advanced  the best-looking plays followed through the rest of a double (the higher doubles
//             of Gulbara and Chelebi, and the partner's finishing of a handed-over rest); in
//             Chelebi each stage judged alone, as the Beginner does but without the noise (see
//             settings());
//   Master    that, for twice as many plays, and then for each of those, best first, the
//             average over the partner's 21 throws of its best reply, as long as the time
//             limit allows (the plays not reached keep their place behind those searched).
#include "ai/player.h"

#include "ai/network.h"
#include "ai/search.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace tabla::ai {

using model::DoubleStage;
using model::Play;

QString levelName(Level level)
{
    switch (level) {
    case Level::Beginner:
        return QStringLiteral("Начинаещ");
    case Level::Advanced:
        return QStringLiteral("Напреднал");
    case Level::Master:
        return QStringLiteral("Майстор");
    }
    return {};
}

bool levelFromNumber(int number, Level &level)
{
    if (number < 1 || number > 3)
        return false;
    level = Level(number);
    return true;
}

namespace {

// How the levels search.
struct LevelSettings
{
    float noise; // spread of the random error added to each hand-made value (pips), Beginner only
    int followed; // plays (best static value first) followed through the rest of a double
    int followedInChelebi; // the same in Chelebi
    int beam; // plays followed at each later stage of a double
    int replied; // plays whose replies are searched (Master)
};

// In Chelebi, with the hand-made evaluation, the search of the partner's replies gains nothing
// measurable (the doubles and their chains decide so much that the Master with it and the
// Advanced level win against the greedy player alike, about 61% of 2,000 games); what does gain
// there is following a play through the rest of its double (about 8 points against the greedy
// player). So there the Advanced level judges each stage by itself, a level below the Master,
// which judges by the network (chooseByNetwork(); these settings are its own only when it is
// given weights).
LevelSettings settings(Level level)
{
    switch (level) {
    case Level::Beginner:
        return { 10.0f, 0, 0, 1, 0 };
    case Level::Advanced:
        return { 0.0f, 6, 0, 2, 0 };
    case Level::Master:
        break;
    }
    return { 0.0f, 12, 12, 2, 12 };
}

// Plays the Master may generate for the partner's replies in one choice. A measure of work the
// same on every machine: within it the choice does not depend on the machine's speed, and it
// is far more than an ordinary choice needs; the time limit is the bound that holds always.
constexpr qint64 ReplyWorkBudget = 400000;

} // namespace

// The Master judges plays by its game's learned network (network.h), which is told what
// follows each stage of a double. It then looks one step further for each of its best plays,
// up to this many: a play that passes the turn is worth the average, over the partner's 21
// throws, of the partner's best reply; a play after which a stage of the double follows (its own
// next higher double, or the rest handed to the partner) is followed through the rest of the
// double, each stage played as the network's best for the side that plays it.
constexpr int NetworkSearched = 64;

// The Beginner's error on the network's value of each play: a spread (standard deviation) of
// 0.06 points of equity, the error GNU Backgammon gives its own beginner (the network's value is
// WinValue a point of equity).
constexpr float NetworkNoise = 0.06f * WinValue;

struct Player::Impl
{
    explicit Impl(Level level, quint64 seed)
        : settings(ai::settings(level))
        , search(settings.beam)
        , seed(seed)
    { }

    // A random error of spread (standard deviation) `spread` for the play that leaves `pos`: a
    // sum of four uniform numbers drawn from the seed and the position alone, so that the same
    // position always gets the same error from the same player (whatever was asked before, and
    // the same on every platform, unlike std::normal_distribution).
    float noise(const model::Position &pos, float spread) const
    {
        quint64 state = seed ^ pos.hash();
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
            sum += float(splitMix(state) >> 40) * (1.0f / 16777216.0f); // [0, 1), 24 bits
        return (sum - 2.0f) * 1.7320508f * spread;
    }
    // SplitMix64: the next number of the sequence `state` walks.
    static quint64 splitMix(quint64 &state)
    {
        quint64 z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    LevelSettings settings;
    std::optional<Weights> weights; // when set, used in place of the game's own
    const Network *network = nullptr; // when set, used in place of the game's shipped network
    std::chrono::milliseconds timeLimit = DefaultTimeLimit;
    int lastReplied = 0;
    Search search;
    quint64 seed;
    std::vector<std::pair<float, int>> order;
    std::vector<std::pair<float, int>> lines;

    // The Beginner and the Advanced level with a network: the best value after the play, each
    // value blurred by noise() of `spread` (0: none).
    model::Play chooseByNetworkAlone(
        const Network &net, const Task &task, const std::vector<Play> &list, float spread) const;
    // The Master with a network.
    model::Play chooseByNetwork(const Network &net, const Task &task, const std::vector<Play> &list,
        std::chrono::steady_clock::time_point deadline);
    std::optional<float> afterReplies(const Network &net, const model::Position &pos,
        std::chrono::steady_clock::time_point deadline);
    float followStages(const Network &net, const Play &play, const AfterPlay &after, int depth);
    // The chances of Side::Mine after `play` as the Master's search sees them, for judge().
    Chances searchedChances(const Network &net, const Task &task, const Play &play);
    Chances repliedChances(const Network &net, const model::Position &pos);
    Chances stagesChances(const Network &net, const Play &play, const AfterPlay &after, int depth);
    model::PlayGenerator replyGenerator;
    std::deque<model::PlayGenerator> stageGenerators; // one per stage followed
};

// The value for Side::Mine of `pos`, the partner to throw: the average over its 21 throws of
// its best play by the network, as it sees it.
std::optional<float> Player::Impl::afterReplies(
    const Network &net, const model::Position &pos, std::chrono::steady_clock::time_point deadline)
{
    const model::Position theirs = pos.mirrored();
    float sum = 0.0f;
    for (int d1 = 1; d1 <= 6; ++d1) {
        for (int d2 = d1; d2 <= 6; ++d2) {
            if (std::chrono::steady_clock::now() >= deadline)
                return std::nullopt;
            const DoubleStage stage = d1 == d2 ? DoubleStage { d1, 4, true } : DoubleStage {};
            const std::vector<Play> &replies = d1 == d2 ? replyGenerator.doublePlays(theirs, d1, 4)
                                                        : replyGenerator.plays(theirs, d1, d2);
            float best = -2.0f * (WinValue + MarsValue);
            for (const Play &reply : replies) {
                best = std::max(best,
                    chancesAfter(net, model::DoubleRole::Thrower, false, stage, reply).value());
            }
            sum -= (d1 == d2 ? 1.0f : 2.0f) * best;
        }
    }
    return sum / 36.0f;
}

// The value for Side::Mine of `play`, after which a stage of a double follows: that stage's best
// play by the network for the side that plays it, followed on in the same way while further
// stages follow (a double's chain has at most six stages).
float Player::Impl::followStages(
    const Network &net, const Play &play, const AfterPlay &after, int depth)
{
    const bool mine = after.mirrored; // Side::Mine plays the next stage
    const model::DoubleRole role = after.next.kind == NextAct::Kind::Stage
        ? model::DoubleRole::Thrower
        : model::DoubleRole::Finisher;
    const DoubleStage stage { after.next.die, after.next.moves, false };
    const model::Position pos = mine ? play.position : play.position.mirrored();
    while (int(stageGenerators.size()) <= depth)
        stageGenerators.emplace_back();
    const std::vector<Play> &next
        = stageGenerators[size_t(depth)].doublePlays(pos, stage.die, stage.moves);
    float best = 0.0f;
    size_t bestIndex = 0;
    for (size_t i = 0; i < next.size(); ++i) {
        const float value = chancesAfter(net, role, false, stage, next[i]).value();
        if (i == 0 || value > best) {
            best = value;
            bestIndex = i;
        }
    }
    const AfterPlay later = afterPlay(role, false, stage, next[bestIndex]);
    if (!later.won && later.next.kind != NextAct::Kind::Throw && depth < 6)
        best = followStages(net, next[bestIndex], later, depth + 1);
    return mine ? best : -best;
}

// The chances of Side::Mine in `pos`, the partner to throw: the mean over its 21 throws of the
// chances after its best reply by the network (the one afterReplies() takes).
Chances Player::Impl::repliedChances(const Network &net, const model::Position &pos)
{
    const model::Position theirs = pos.mirrored();
    double win = 0.0;
    double winMars = 0.0;
    double loseMars = 0.0;
    for (int d1 = 1; d1 <= 6; ++d1) {
        for (int d2 = d1; d2 <= 6; ++d2) {
            const DoubleStage stage = d1 == d2 ? DoubleStage { d1, 4, true } : DoubleStage {};
            const std::vector<Play> &replies = d1 == d2 ? replyGenerator.doublePlays(theirs, d1, 4)
                                                        : replyGenerator.plays(theirs, d1, d2);
            Chances best;
            float bestValue = 0.0f;
            for (size_t i = 0; i < replies.size(); ++i) {
                const Chances c
                    = chancesAfter(net, model::DoubleRole::Thrower, false, stage, replies[i]);
                if (i == 0 || c.value() > bestValue) {
                    best = c;
                    bestValue = c.value();
                }
            }
            const Chances mine = best.flipped();
            const double weight = d1 == d2 ? 1.0 : 2.0;
            win += weight * mine.win;
            winMars += weight * mine.winMars;
            loseMars += weight * mine.loseMars;
        }
    }
    return { float(win / 36.0), float(winMars / 36.0), float(loseMars / 36.0) };
}

// The chances of Side::Mine after `play`, after which a stage of a double follows: each stage
// played as followStages() plays it.
Chances Player::Impl::stagesChances(
    const Network &net, const Play &play, const AfterPlay &after, int depth)
{
    const bool mine = after.mirrored;
    const model::DoubleRole role = after.next.kind == NextAct::Kind::Stage
        ? model::DoubleRole::Thrower
        : model::DoubleRole::Finisher;
    const DoubleStage stage { after.next.die, after.next.moves, false };
    const model::Position pos = mine ? play.position : play.position.mirrored();
    while (int(stageGenerators.size()) <= depth)
        stageGenerators.emplace_back();
    const std::vector<Play> &next
        = stageGenerators[size_t(depth)].doublePlays(pos, stage.die, stage.moves);
    Chances best;
    float bestValue = 0.0f;
    size_t bestIndex = 0;
    for (size_t i = 0; i < next.size(); ++i) {
        const Chances c = chancesAfter(net, role, false, stage, next[i]);
        if (i == 0 || c.value() > bestValue) {
            best = c;
            bestValue = c.value();
            bestIndex = i;
        }
    }
    const AfterPlay later = afterPlay(role, false, stage, next[bestIndex]);
    if (!later.won && later.next.kind != NextAct::Kind::Throw && depth < 6)
        best = stagesChances(net, next[bestIndex], later, depth + 1);
    return mine ? best : best.flipped();
}

Chances Player::Impl::searchedChances(const Network &net, const Task &task, const Play &play)
{
    const DoubleStage stage = task.die1 == task.die2
        ? DoubleStage { task.die1, task.moves, task.thrown }
        : DoubleStage {};
    const AfterPlay after = afterPlay(task.role, task.firstTurn, stage, play);
    if (!after.won && !after.mirrored && after.next.kind == NextAct::Kind::Throw)
        return repliedChances(net, play.position);
    if (!after.won && after.next.kind != NextAct::Kind::Throw)
        return stagesChances(net, play, after, 0);
    return chancesAfter(net, task.role, task.firstTurn, stage, play);
}

Play Player::Impl::chooseByNetworkAlone(
    const Network &net, const Task &task, const std::vector<Play> &list, float spread) const
{
    const DoubleStage stage = task.die1 == task.die2
        ? DoubleStage { task.die1, task.moves, task.thrown }
        : DoubleStage {};
    size_t bestIndex = 0;
    float best = 0.0f;
    for (size_t i = 0; i < list.size(); ++i) {
        float value = chancesAfter(net, task.role, task.firstTurn, stage, list[i]).value();
        if (spread > 0.0f)
            value += noise(list[i].position, spread);
        if (i == 0 || value > best) {
            best = value;
            bestIndex = i;
        }
    }
    return list[bestIndex];
}

Play Player::Impl::chooseByNetwork(const Network &net, const Task &task,
    const std::vector<Play> &list, std::chrono::steady_clock::time_point deadline)
{
    const bool isDouble = task.die1 == task.die2;
    const DoubleStage stage
        = isDouble ? DoubleStage { task.die1, task.moves, task.thrown } : DoubleStage {};
    auto better = [](const auto &a, const auto &b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    order.clear();
    for (int i = 0; i < int(list.size()); ++i) {
        order.emplace_back(
            chancesAfter(net, task.role, task.firstTurn, stage, list[size_t(i)]).value(), i);
    }
    std::sort(order.begin(), order.end(), better);
    // The best of them one step further, best first, until the time limit: the plays not
    // reached keep their place behind those that were.
    const int candidates = std::min(int(order.size()), NetworkSearched);
    if (candidates > 1) {
        int searched = 0;
        for (int k = 0; k < candidates; ++k) {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            const Play &play = list[size_t(order[size_t(k)].second)];
            const AfterPlay after = afterPlay(task.role, task.firstTurn, stage, play);
            if (!after.won && !after.mirrored && after.next.kind == NextAct::Kind::Throw) {
                const std::optional<float> value = afterReplies(net, play.position, deadline);
                if (!value)
                    break;
                order[size_t(k)].first = *value;
            } else if (!after.won && after.next.kind != NextAct::Kind::Throw) {
                order[size_t(k)].first = followStages(net, play, after, 0);
            }
            searched = k + 1;
        }
        lastReplied = searched;
        std::sort(order.begin(), order.begin() + searched, better);
    }
    return list[size_t(order.front().second)];
}

Player::Player(Level level, quint64 seed)
    : m_level(level)
    , m_impl(std::make_unique<Impl>(level, seed))
{ }

Player::~Player() = default;

void Player::setTimeLimit(std::chrono::milliseconds limit)
{
    m_impl->timeLimit = limit;
}

void Player::setWeights(const Weights &weights)
{
    m_impl->weights = weights;
    m_impl->search.setWeights(&*m_impl->weights);
}

void Player::setNetwork(const Network *net)
{
    m_impl->network = net;
}

int Player::lastReplied() const
{
    return m_impl->lastReplied;
}

std::optional<PlayJudgement> Player::judge(const Task &task, const model::Position &played)
{
    Impl &d = *m_impl;
    const Network &net = d.network ? *d.network : shippedNetwork(task.position.mode());
    if (net.isEmpty())
        return std::nullopt;
    const std::vector<Play> &list
        = d.search.plays(task.position, task.die1, task.die2, task.moves, 0);
    const auto it = std::find_if(
        list.begin(), list.end(), [&](const Play &play) { return play.position == played; });
    if (it == list.end())
        return std::nullopt;
    const Play mine = *it; // the list is made again by the choice below
    PlayJudgement judgement;
    if (m_level == Level::Master) {
        judgement.best = choose(task);
    } else {
        Player master(Level::Master, 1);
        master.setNetwork(d.network);
        master.setTimeLimit(d.timeLimit);
        judgement.best = master.choose(task);
    }
    auto equity = [](const Chances &c) {
        return 2.0 * double(c.win) - 1.0 + double(c.winMars) - double(c.loseMars);
    };
    judgement.bestEquity = equity(d.searchedChances(net, task, judgement.best));
    judgement.playedEquity = equity(d.searchedChances(net, task, mine));
    return judgement;
}

model::Play Player::choose(const Task &task)
{
    Impl &d = *m_impl;
    const auto deadline = std::chrono::steady_clock::now() + d.timeLimit;
    d.lastReplied = 0;
    const bool isDouble = task.die1 == task.die2;
    const std::vector<Play> &list
        = d.search.plays(task.position, task.die1, task.die2, task.moves, 0);
    if (list.size() == 1)
        return list.front();
    // A play that bears off the last checker ends the game: nothing is better.
    if (d.settings.noise == 0.0f) {
        for (const Play &play : list) {
            if (play.end == model::PlayEnd::GameWon)
                return play;
        }
    }

    const model::GameMode mode = task.position.mode();
    const Network &net = d.network ? *d.network : shippedNetwork(mode);
    if (!net.isEmpty() && !d.weights) {
        switch (m_level) {
        case Level::Beginner:
            return d.chooseByNetworkAlone(net, task, list, NetworkNoise);
        case Level::Advanced:
            return d.chooseByNetworkAlone(net, task, list, 0.0f);
        case Level::Master:
            return d.chooseByNetwork(net, task, list, deadline);
        }
    }

    // Every play by the value of the position it leaves.
    auto better = [](const auto &a, const auto &b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    };
    d.order.clear();
    for (int i = 0; i < int(list.size()); ++i) {
        float value = d.search.value(list[size_t(i)].position);
        if (d.settings.noise > 0.0f)
            value += d.noise(list[size_t(i)].position, d.settings.noise);
        d.order.emplace_back(value, i);
    }
    std::sort(d.order.begin(), d.order.end(), better);
    const int followedPlays = task.position.mode() == model::GameMode::Chelebi
        ? d.settings.followedInChelebi
        : d.settings.followed;
    if (followedPlays == 0)
        return list[size_t(d.order.front().second)];

    // The best of them through the rest of the double.
    StageContext context;
    context.role = task.role;
    context.firstTurn = task.firstTurn;
    if (isDouble)
        context.stage = DoubleStage { task.die1, task.moves, task.thrown };
    // Past the time limit no further play is followed (the best-looking one always is).
    const int followed = std::min(int(d.order.size()), followedPlays);
    std::vector<LineEnd> ends;
    ends.reserve(size_t(followed));
    d.lines.clear();
    for (int k = 0; k < followed; ++k) {
        if (k > 0 && std::chrono::steady_clock::now() >= deadline)
            break;
        const int index = d.order[size_t(k)].second;
        ends.push_back(d.search.line(context, list[size_t(index)], 1));
        d.lines.emplace_back(ends.back().value, k);
    }
    std::sort(d.lines.begin(), d.lines.end(), better);

    // The best of the lines through every throw of the partner, best first. A line after which the
    // player throws again (it finished the partner's double) keeps its own value. The search
    // stops at the time limit, or past a budget of work (plays generated, the same on every
    // machine), and a play whose replies were not searched to the end keeps its place behind
    // those that were: their values are on another scale.
    const int candidates = std::min(int(d.lines.size()), d.settings.replied);
    if (candidates > 1) {
        const qint64 budgetEnd = d.search.work() + ReplyWorkBudget;
        int replied = 0;
        for (int k = 0; k < candidates; ++k) {
            if (k >= 2 && d.search.work() > budgetEnd)
                break;
            const LineEnd &end = ends[size_t(d.lines[size_t(k)].second)];
            const bool decided = end.position.hasWon(model::Side::Mine)
                || end.position.hasWon(model::Side::Partner);
            if (end.partnerThrows && !decided) {
                const std::optional<float> value
                    = d.search.expectedAfterReplies(end.position, deadline);
                if (!value)
                    break;
                d.lines[size_t(k)].first = *value;
            }
            replied = k + 1;
        }
        d.lastReplied = replied;
        std::sort(d.lines.begin(), d.lines.begin() + replied, better);
    }
    return list[size_t(d.order[size_t(d.lines.front().second)].second)];
}

} // namespace tabla::ai
