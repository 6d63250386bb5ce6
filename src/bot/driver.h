// Plays one copy of the engine for the computer: reads the copy's turn and dice, throws
// (Engine::throwIfDue) and hands the engine the moves of the chosen play one by one
// (Engine::play), the way a person's clicks reach it, so every rule and check of the game
// applies to the computer as to a person.
//
// The driver does at most one thing per act() and never waits: when a play must be chosen
// it hands out a Task (act() returns NeedPlay) and goes on once the chosen play is given
// back with takePlay(). Who chooses, and on which thread, is the caller's business.
#pragma once

#include "ai/player.h"
#include "engine/engine.h"

#include <QString>
#include <deque>
#include <optional>

namespace tabla::bot {

// The task of the player of this copy now: the position as this copy sees it and the dice
// still to be played. Nothing when it is not this copy's player's turn to move, a die is
// still rolling or a move is shown, or no die is left to play.
std::optional<ai::Task> taskFor(const Engine &engine, bool justThrown = false);

// The moves of a play as its player counts the points: "13/7 7/2", "бар/22", "3/вън";
// "-" for a play without a move.
QString playText(const model::Play &play);

class Driver
{
public:
    enum class Action : quint8 {
        None, // nothing to do now (the partner's turn, an animation, the end of a game)
        Threw, // the dice were thrown
        Moved, // a move was started
        NeedPlay, // a play must be chosen for task(); nothing else happens until takePlay
        Resigned, // locked for too long (see LockedThrowsBeforeResigning)
    };

    // Throws in a row with nothing to play after which the computer gives up the game, so a
    // game where both sides are locked for good still ends.
    static constexpr int LockedThrowsBeforeResigning = 40;

    explicit Driver(Engine &engine);

    // Does at most one thing and says what.
    Action act();
    // Something would be done by act() now (a NeedPlay already handed out does not count).
    bool wantsToAct() const;
    // The task of the last NeedPlay.
    const ai::Task &task() const { return m_task; }
    bool awaitingPlay() const { return m_awaitingPlay; }
    // The play chosen for task(). Its moves are made one per act().
    void takePlay(const model::Play &play);
    // Forgets a play asked for or being made (a new session, the end of a game).
    void reset();

    // Moves of a chosen play the engine would not take; each is a fault of the player or of
    // the driver (asserted in debug builds), never expected. The last one is described.
    int faults() const { return m_faults; }
    const QString &lastFault() const { return m_lastFault; }

private:
    bool canAct() const;
    Action makeMove();
    void fault(const QString &why);

    Engine &m_e;
    ai::Task m_task;
    bool m_awaitingPlay = false;
    bool m_justThrown = false;
    std::deque<model::Move> m_moves; // the rest of the chosen play
    int m_lockedThrows = 0;
    int m_faults = 0;
    QString m_lastFault;
};

} // namespace tabla::bot
