// Learning a network (ai/network.h) by self-play with TD(lambda): the core of tools/train_net.cpp,
// here so that its tests can run it.
//
// Both sides are the same network, and each chooses, for every throw and every stage of a
// double, the play after which its chances (Chances::value()) are best. After every play the
// position is kept as the network sees it (from the side that does not act next, with what the
// other does). At the end of a game each kept position is moved towards its lambda-return: the
// outcome of the game mixed with the network's own judgement of the positions after it,
// (1 - lambda) for the next one, lambda (1 - lambda) for the one after, and so on, all seen
// from that position's side. The network starts from small random weights.
//
// The same options give the same weights on the same build: randomness from the seed alone, no
// clock. With `threads` 0 one thread plays and learns game after game (the trainer that made
// the networks shipped first). With `threads` T >= 1 the games are played in rounds of `batch`
// games, shared out among T threads: every game of a round is played by the network that has
// learned from every round but the one just before (the main thread learns from that one
// meanwhile, in the order of its games), each game with dice and random plays drawn from the seed
// and the game's number alone. So the weights depend on the seed and the batch but not on the
// number of threads: 2 cores and 15 make the same file.
#pragma once

#include "ai/network.h"
#include "ai/player.h"

#include <functional>

namespace tabla::training {

using ai::Network;
using ai::Task;

struct TrainingOptions
{
    model::GameMode mode = model::GameMode::Chelebi;
    int games = 0;
    quint64 seed = 1;
    int hidden = 40;
    bool withFeatures = false;
    float lambda = 0.7f;
    float rate = 0.05f; // the learning rate at the start, falling linearly to
    float finalRate = 0.01f; // this at the end
    // The share of choices made at random instead (any legal play alike), so that the network
    // also meets the positions of weaker play.
    float explore = 0.0f;
    int threads = 0; // 0: one thread, game after game; T >= 1: rounds of `batch` games on T threads
    int batch = 32; // games a round, with `threads` >= 1
};

// Called every `every` games with the games played, the network so far and the mean error of
// its win chance against the returns since the last call.
using TrainingProgress = std::function<void(int games, const Network &net, double meanError)>;

Network trainNetwork(
    const TrainingOptions &options, int every = 0, const TrainingProgress &progress = {});

// The network's choice of a play for `task` (the best Chances::value() after it), as the
// training plays.
model::Play networkChoice(const Network &net, model::PlayGenerator &generator, const Task &task);

} // namespace tabla::training
