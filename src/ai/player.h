// The computer partner's player: chooses one of the legal plays that the game model generates
// for a throw or a stage of a double, at one of three strengths.
//
// The player sees the game from its own side: in the position it is given, Side::Mine is the
// player to move. It never changes the rules: every play it returns is one that
// model::PlayGenerator lists for the same position and dice.
#pragma once

#include "ai/evaluation.h"
#include "model/plays.h"
#include "model/position.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <memory>
#include <optional>

namespace tabla::ai {

class Network;

// "Начинаещ", "Напреднал", "Майстор".
enum class Level : quint8 { Beginner = 1, Advanced = 2, Master = 3 };

// The level's name as the windows show it.
QString levelName(Level level);
// 1, 2 or 3 as on the command line; false for anything else.
bool levelFromNumber(int number, Level &level);

// What is to be played now.
struct Task
{
    model::Position position; // Side::Mine moves
    // A throw: die1 != die2, or die1 == die2 for a double's first stage (the dice just thrown).
    // A later stage of a double, or a stage handed over: die1 == die2 == stage.die.
    int die1 = 0;
    int die2 = 0;
    int moves = 4; // for a double stage: the moves still to play (1..4)
    bool thrown = true; // the dice were just thrown (not a later stage or a handed-over rest)
    model::DoubleRole role = model::DoubleRole::Thrower;
    bool firstTurn = false; // the mover's first turn of the game
};

// A play beside the Master's for the same task, each in points of equity for Side::Mine (the
// points a game is worth on average: +1 a sure win, +2 a sure win with a mars, -1 and -2 the
// same lost), as the Master's search values a play: the partner's 21 throws after a play that
// passes the turn, the rest of a double followed through after one that leads into a further
// stage.
struct PlayJudgement
{
    model::Play best; // the Master's play
    double bestEquity = 0.0;
    double playedEquity = 0.0;
    // How much worse the play was than the Master's: 0 when it was as good or better.
    double loss() const { return bestEquity > playedEquity ? bestEquity - playedEquity : 0.0; }
};

class Player
{
public:
    explicit Player(Level level, quint64 seed = 1);
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    Level level() const { return m_level; }

    // One of the legal plays of the task. Deterministic for a given seed and sequence of
    // tasks as long as no choice runs into the time limit. Safe to call from a worker thread
    // (one Player per thread).
    model::Play choose(const Task &task);

    // The longest one choice may search: when the time is over, the best play found so far
    // is taken. It bounds the following of plays through a double and the Master's search of
    // the partner's replies, checked between steps of a few milliseconds, so that a choice
    // stays within 300 ms. DefaultTimeLimit unless set.
    static constexpr std::chrono::milliseconds DefaultTimeLimit { 200 };
    void setTimeLimit(std::chrono::milliseconds limit);
    // Judges positions with `weights` instead of the game's own (for training and trials); every
    // level then judges by the hand-made evaluation, not by the game's network.
    void setWeights(const Weights &weights);
    // Judges by `net` (which must outlive the player; a network of the game played) instead of
    // the network the program ships for the game; nullptr: the shipped one again. With an empty
    // network the Master searches with the game's hand-made evaluation, as it does in a game
    // without a shipped network or when the shipped one cannot be loaded.
    void setNetwork(const Network *net);
    // The Master's judgement of the play of `task` that left `played`: its play for the task
    // (as choose() gives it at the Master level, whatever this player's level) and the equity
    // of both. None when no play of the task leaves `played`, or the game has no network.
    std::optional<PlayJudgement> judge(const Task &task, const model::Position &played);
    // The plays whose replies the last choice searched to the end (in Chelebi also those it
    // followed through the rest of a double; 0 below the Master, or when the time limit left
    // no room for any).
    int lastReplied() const;

private:
    struct Impl;
    Level m_level;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tabla::ai
