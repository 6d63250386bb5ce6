// Games between two players without a window or a network: the turn flow of the game model
// (the opening throw, doubles and their stages, the hand-over of a double, the first turn, the
// end of a game and its score) played out with a seeded random throw, for measuring the levels
// against each other and against the baselines.
#pragma once

#include "ai/player.h"
#include "model/score.h"

#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <random>

class QTextStream;

namespace tabla::training {

using ai::Task;

// A player of the simulator: given a task, returns one of its legal plays.
using Chooser = std::function<model::Play(const Task &)>;

// How one game ended.
struct GameResult
{
    int winner = -1; // 0 or 1; -1 when neither side could ever move again (see Simulator)
    bool mars = false; // the loser bore nothing off
    int turns = 0; // throws played, the opening throw included
    int decisions = 0; // plays chosen, by both sides
};

// Plays games between player 0 and player 1. The position is kept in player 0's view; player
// 1 is given the mirrored position, as its own copy of the program would show it.
class Simulator
{
public:
    Simulator(model::GameMode mode, Chooser player0, Chooser player1, quint64 seed);

    // One game from the starting position. `starter` 0 or 1 throws first; -1: both make the
    // opening throw (again on a tie) and the higher sum plays those dice.
    // A game of Tapa can reach a position where neither side can ever move (each pinning the
    // other's last checkers); such a game, or one that runs past a limit of turns, ends with
    // no winner.
    GameResult playGame(int starter = -1);

    model::GameMode mode() const { return m_mode; }
    // From now on each side throws its own dice, from its own random source seeded with
    // `seed0` and `seed1` (as two copies of the program over the wire do); by default both
    // throw from the one source of the constructor's seed.
    void useOwnDice(quint64 seed0, quint64 seed1);
    // The position the last game ended in, from player 0's view.
    const model::Position &position() const { return m_position; }

private:
    // A die thrown by `side`.
    int die(int side);
    // Plays one stage or throw for `side` and checks that the play is a legal one.
    model::Play decide(int side, const Task &task);
    model::Position view(int side) const;
    void setView(int side, const model::Position &pos);
    bool nobodyCanMove() const;

    model::GameMode m_mode;
    std::array<Chooser, 2> m_players;
    std::mt19937_64 m_rng;
    std::optional<std::array<std::mt19937_64, 2>> m_ownDice;
    model::Position m_position;
    model::PlayGenerator m_generator;
    int m_decisions = 0;
};

// A series of games of one game: the first starts with the opening throw, each later one with
// the throw of the last winner (after a game without a winner, the opening throw again).
struct SeriesResult
{
    int games = 0;
    std::array<int, 2> wins {};
    std::array<int, 2> mars {}; // games won with a mars
    std::array<int, 2> points {};
    int undecided = 0;
    qint64 turns = 0;
    qint64 decisions = 0;
    model::Score score; // player 0's score in weeks
};
SeriesResult playSeries(
    model::GameMode mode, Chooser player0, Chooser player1, int games, quint64 seed);

// A 95% confidence interval (Wilson) for a share of `successes` in `trials`.
struct Interval
{
    double share = 0.0;
    double low = 0.0;
    double high = 0.0;
};
Interval confidence95(double successes, int trials);

// The command line of tools/selfplay.cpp
//   tabla_selfplay GAME PLAYER1 PLAYER2 N [--seed S] [--net1 FILE] [--net2 FILE]
// GAME: tabla, gulbara, tapa, chelebi or 0..3; PLAYER: 1..3 (the levels), random, greedy;
// N: the games of the series (1..10000000); --netK: player K, a level, judges by the network
// of a weights file (tools/train_net.cpp) in place of the game's own. `args` are the arguments
// after the program's name. Prints the result to `out`; returns 0, or 2 with a usage text for bad
// arguments.
int runSelfPlay(const QStringList &args, QTextStream &out);

} // namespace tabla::training
