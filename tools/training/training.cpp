#include "training/training.h"

#include "training/selfplay.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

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

// The seed of one of a game's random sources (`stream`) in the trainer with threads.
quint64 gameSeed(quint64 seed, int game, quint64 stream)
{
    quint64 z = seed * 0x9E3779B97F4A7C15ull + quint64(game) * 0xD1B54A32D192ED03ull + stream;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Moves the positions kept from one game (`game` of them all, counted from 1) towards their
// lambda-returns; adds the error of each win chance before its step to `errorSum`.
void learnFromGame(Network &net, const TrainingOptions &o, int game, const GameResult &result,
    const std::vector<Kept> &kept, std::vector<Chances> &returns, double &errorSum,
    qint64 &errorCount)
{
    if (result.winner < 0 || kept.empty())
        return;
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

// One game of a round.
struct PlayedGame
{
    GameResult result;
    std::vector<Kept> kept;
};

// Plays game `game` (from 1) with `net`, both sides, its randomness from the seed and `game`.
void playTrainingGame(const Network &net, const TrainingOptions &o, int game,
    model::PlayGenerator &generator, PlayedGame &out)
{
    out.kept.clear();
    std::mt19937_64 explore(gameSeed(o.seed, game, 2));
    auto chooserFor = [&](int side) -> Chooser {
        return [&, side](const Task &task) {
            return choose(net, generator, task, side, &out.kept, &explore, o.explore);
        };
    };
    Simulator simulator(o.mode, chooserFor(0), chooserFor(1), gameSeed(o.seed, game, 1));
    out.result = simulator.playGame(-1);
}

// The meeting point of the trainer's threads between the rounds: each party waits in
// arriveAndWait until all have arrived. A mutex and a condition variable, which every
// platform's thread library has (std::barrier never let MinGW's threads under Wine go on).
class RoundBarrier
{
public:
    explicit RoundBarrier(int parties)
        : m_parties(parties)
    { }
    void arriveAndWait()
    {
        std::unique_lock lock(m_mutex);
        const quint64 generation = m_generation;
        if (++m_arrived == m_parties) {
            m_arrived = 0;
            ++m_generation;
            m_allArrived.notify_all();
            return;
        }
        m_allArrived.wait(lock, [&] { return m_generation != generation; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_allArrived;
    const int m_parties;
    int m_arrived = 0;
    quint64 m_generation = 0;
};

Network trainInRounds(const TrainingOptions &o, int every, const TrainingProgress &progress)
{
    Network net = Network::random(o.hidden, o.withFeatures, 0.1f, o.seed);
    const int threads = std::max(1, o.threads);
    const int batch = std::max(1, o.batch);
    // The network the games of a round are played with (the one learned from every round but
    // the last); the games of the round being played and of the one being learned from.
    Network playing = net;
    std::array<std::vector<PlayedGame>, 2> rounds { std::vector<PlayedGame>(size_t(batch)),
        std::vector<PlayedGame>(size_t(batch)) };
    int current = 0; // the round being played: rounds[current]
    int roundStart = 1; // its first game
    int roundGames = 0; // its games
    bool stop = false;

    RoundBarrier sync(threads + 1);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            model::PlayGenerator generator;
            for (;;) {
                sync.arriveAndWait(); // a round starts
                if (stop)
                    return;
                std::vector<PlayedGame> &games = rounds[size_t(current)];
                for (int k = t; k < roundGames; k += threads)
                    playTrainingGame(playing, o, roundStart + k, generator, games[size_t(k)]);
                sync.arriveAndWait(); // the round is played
            }
        });
    }

    double errorSum = 0.0;
    qint64 errorCount = 0;
    std::vector<Chances> returns;
    int learnedStart = 0; // the first game of the round played before, 0 for none
    int learnedGames = 0;
    int reported = 0;
    auto learnRound = [&](const std::vector<PlayedGame> &games) {
        for (int k = 0; k < learnedGames; ++k) {
            const PlayedGame &g = games[size_t(k)];
            learnFromGame(
                net, o, learnedStart + k, g.result, g.kept, returns, errorSum, errorCount);
        }
        const int done = learnedStart + learnedGames - 1;
        if (every > 0 && progress && learnedGames > 0 && done / every > reported / every) {
            progress(done, net, errorSum / double(std::max<qint64>(1, errorCount)));
            errorSum = 0.0;
            errorCount = 0;
            reported = done;
        }
    };
    while (roundStart <= o.games) {
        roundGames = std::min(batch, o.games - roundStart + 1);
        sync.arriveAndWait(); // the workers play rounds[current] with `playing`
        if (learnedGames > 0)
            learnRound(rounds[size_t(1 - current)]);
        sync.arriveAndWait();
        learnedStart = roundStart;
        learnedGames = roundGames;
        roundStart += roundGames;
        current = 1 - current;
        playing = net; // the next round plays with what was learned up to the round before
    }
    stop = true;
    sync.arriveAndWait();
    for (std::thread &worker : workers)
        worker.join();
    learnRound(rounds[size_t(1 - current)]);
    return net;
}

} // namespace

model::Play networkChoice(const Network &net, model::PlayGenerator &generator, const Task &task)
{
    return choose(net, generator, task, 0, nullptr);
}

Network trainNetwork(const TrainingOptions &o, int every, const TrainingProgress &progress)
{
    if (o.threads > 0)
        return trainInRounds(o, every, progress);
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
        learnFromGame(net, o, game, result, kept, returns, errorSum, errorCount);
        if (every > 0 && game % every == 0 && progress) {
            progress(game, net, errorSum / double(std::max<qint64>(1, errorCount)));
            errorSum = 0.0;
            errorCount = 0;
        }
    }
    return net;
}

} // namespace tabla::training
