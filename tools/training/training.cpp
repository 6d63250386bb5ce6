#include "training/training.h"

#include "training/selfplay.h"

#include <cmath>
#include <random>

namespace tabla::training {

using ai::AfterPlay;
using ai::afterPlay;
using ai::Chances;
using ai::encodeInputs;
using ai::NetInputs;

namespace {

// One position kept from a game: the network's inputs, whose view it is (player 0 or 1), and
// what the network said of it then (in that view).
struct Kept
{
    NetInputs inputs;
    int side = 0;
    Chances said;
};

// The best play of `task` for `side` by the network; with `kept`, the position after it is kept.
model::Play choose(const Network &net, model::PlayGenerator &generator, const Task &task, int side,
    std::vector<Kept> *kept, std::mt19937_64 *explore = nullptr, float share = 0.0f)
{
    const bool isDouble = task.die1 == task.die2;
    const std::vector<model::Play> &list = isDouble
        ? generator.doublePlays(task.position, task.die1, task.moves)
        : generator.plays(task.position, task.die1, task.die2);
    const model::DoubleStage stage = isDouble
        ? model::DoubleStage { task.die1, task.moves, task.thrown }
        : model::DoubleStage {};
    size_t best = 0;
    float bestValue = 0.0f;
    Chances bestSaid;
    AfterPlay bestAfter;
    const bool atRandom
        = explore && share > 0.0f && float((*explore)() >> 40) < share * 16777216.0f;
    if (atRandom) {
        best = size_t((*explore)() % list.size());
        bestAfter = afterPlay(task.role, task.firstTurn, stage, list[best]);
        bestSaid = net.evaluate(bestAfter.view, bestAfter.next);
    }
    for (size_t i = 0; i < list.size() && !atRandom; ++i) {
        const AfterPlay after = afterPlay(task.role, task.firstTurn, stage, list[i]);
        const Chances said = net.evaluate(after.view, after.next);
        const float value = (after.mirrored ? said.flipped() : said).value();
        if (i == 0 || value > bestValue) {
            best = i;
            bestValue = value;
            bestSaid = said;
            bestAfter = after;
        }
    }
    if (kept && !bestAfter.won) {
        Kept k;
        encodeInputs(bestAfter.view, bestAfter.next, net.withFeatures(), k.inputs);
        k.side = bestAfter.mirrored ? 1 - side : side;
        k.said = bestSaid;
        kept->push_back(std::move(k));
    }
    return list[best];
}

// Chances seen from player 0 when `side` sees `chances`.
Chances fromPlayer0(const Chances &chances, int side)
{
    return side == 0 ? chances : chances.flipped();
}

} // namespace

model::Play networkChoice(const Network &net, model::PlayGenerator &generator, const Task &task)
{
    return choose(net, generator, task, 0, nullptr);
}

Network trainNetwork(const TrainingOptions &o, int every, const TrainingProgress &progress)
{
    Network net = Network::random(o.hidden, o.withFeatures, 0.1f, o.seed);
    std::vector<Kept> kept;
    model::PlayGenerator generator;
    std::mt19937_64 explore(o.seed * 2 + 2);
    auto chooserFor = [&](int side) -> Chooser {
        return [&, side](const Task &task) {
            return choose(net, generator, task, side, &kept, &explore, o.explore);
        };
    };
    Simulator simulator(o.mode, chooserFor(0), chooserFor(1), o.seed * 2 + 1);

    double errorSum = 0.0;
    qint64 errorCount = 0;
    std::vector<Chances> returns;
    for (int game = 1; game <= o.games; ++game) {
        kept.clear();
        const GameResult result = simulator.playGame(-1);
        if (result.winner >= 0 && !kept.empty()) {
            // The returns from the end backwards, seen from player 0.
            const float mars = result.mars ? 1.0f : 0.0f;
            const Chances outcome
                = result.winner == 0 ? Chances { 1.0f, mars, 0.0f } : Chances { 0.0f, 0.0f, mars };
            const float l = o.lambda;
            returns.assign(kept.size(), outcome);
            for (size_t t = kept.size() - 1; t-- > 0;) {
                const Chances next = fromPlayer0(kept[t + 1].said, kept[t + 1].side);
                const Chances &later = returns[t + 1];
                returns[t] = { (1.0f - l) * next.win + l * later.win,
                    (1.0f - l) * next.winMars + l * later.winMars,
                    (1.0f - l) * next.loseMars + l * later.loseMars };
            }
            const float done = float(game - 1) / float(std::max(1, o.games));
            const float rate = o.rate + (o.finalRate - o.rate) * done;
            for (size_t t = 0; t < kept.size(); ++t) {
                const Chances target = fromPlayer0(returns[t], kept[t].side);
                const Chances before = net.train(kept[t].inputs, target, rate);
                errorSum += std::abs(before.win - target.win);
                ++errorCount;
            }
        }
        if (every > 0 && game % every == 0 && progress) {
            progress(game, net, errorSum / double(std::max<qint64>(1, errorCount)));
            errorSum = 0.0;
            errorCount = 0;
        }
    }
    return net;
}

} // namespace tabla::training
