/*
 * Lists the legal plays of a task with the player's own generator, then draws one at random or
 * keeps the one whose resulting position scores best, looking no further ahead. Both ways index
 * straight into the list, so a task must have at least one play.
 */
#include "training/baselines.h"

namespace tabla::training {

namespace {

const std::vector<model::Play> &legal(model::PlayGenerator &generator, const Task &task)
{
    return task.die1 == task.die2 ? generator.doublePlays(task.position, task.die1, task.moves)
                                  : generator.plays(task.position, task.die1, task.die2);
}

} // namespace

RandomPlayer::RandomPlayer(quint64 seed)
    : m_rng(seed)
{ }

model::Play RandomPlayer::choose(const Task &task)
{
    const std::vector<model::Play> &plays = legal(m_generator, task);
    return plays[size_t(m_rng() % plays.size())];
}

model::Play GreedyPlayer::choose(const Task &task)
{
    const std::vector<model::Play> &plays = legal(m_generator, task);
    size_t best = 0;
    int bestScore = greedyScore(plays.front().position);
    for (size_t i = 1; i < plays.size(); ++i) {
        const int score = greedyScore(plays[i].position);
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return plays[best];
}

int greedyScore(const model::Position &pos)
{
    using model::Side;
    if (pos.hasWon(Side::Mine))
        return 1000000;
    // With 100 pips to go against the partner's 110, two points held by two checkers and one
    // exposed single checker, the score is 10 + 8 - 6 = 12.
    int score = pos.pipCount(Side::Partner) - pos.pipCount(Side::Mine);
    const bool blotsMatter = pos.mode() != model::GameMode::Gulbara;
    for (int row = 1; row <= model::PointCount; ++row) {
        if (pos.top(row) != Side::Mine)
            continue;
        const int n = pos.mineCount(row);
        if (n >= 2)
            score += 4;
        else if (blotsMatter && pos.count(row) == 1)
            score -= 6;
    }
    return score;
}

} // namespace tabla::training
