// Two plain players the levels are measured against: one that plays any legal play, and a
// greedy one that plays the play leaving the best simple score.
#pragma once

#include "ai/player.h"

#include <random>

namespace tabla::training {

using ai::Task;

// Any of the legal plays, each as likely as the others.
class RandomPlayer
{
public:
    explicit RandomPlayer(quint64 seed = 1);
    model::Play choose(const Task &task);

private:
    std::mt19937_64 m_rng;
    model::PlayGenerator m_generator;
};

// The play whose position scores best by greedyScore(); the first listed of equal ones.
class GreedyPlayer
{
public:
    model::Play choose(const Task &task);

private:
    model::PlayGenerator m_generator;
};

// The greedy player's score of a position for Side::Mine, more is better:
//   the partner's pips minus mine (so a hit, which sends a checker back to the bar, counts),
//   + 4 for every point where 2 or more of mine stand,
//   - 6 for every lone checker of mine on a point in a game where it can be hit or pinned
//     (not Gulbara),
//   and a won game above everything.
int greedyScore(const model::Position &pos);

} // namespace tabla::training
