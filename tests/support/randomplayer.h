// A player that acts for one Engine the way a person at the game window would, through the
// engine's click and pointer handlers only, choosing at random among what the game allows.
// Everything is seeded, so a failure names the seed that reproduces it.
#pragma once

#include "engine/engine.h"
#include "enginechecks.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <random>
#include <vector>

namespace tabla::testsupport {

// Replaces the engine's random generator by a seeded one, for dice and animations alike.
void seedDice(Engine &e, quint32 seed);

// ---------------------------------------------------------------------------------------
// A player that acts for one copy through the click and pointer handlers, choosing at random
// among what the game allows. act() does at most one thing (a throw, a die choice, a move or
// a resignation) and says what; it does nothing while an animation runs or while it is not
// this player's turn. When the engine offers nothing although it says the player must act
// (a playable die with no movable row, a click on a movable row that starts no move), the
// player records the fault in error() and stops acting.
class RandomPlayer
{
public:
    enum Action { None, Threw, AttachedDie, Moved, Resigned, ToggledAutoSelect };

    RandomPlayer(Engine &engine, quint32 seed);

    // Chance of a resignation per turn, in thousandths, and whether it is allowed right now
    // (the fixture uses this to keep resignations away from records still in flight).
    int resignPerMille = 25;
    // Throws in a row with nothing to play after which the player gives up.
    int resignWhenLockedAfter = 40;
    std::function<bool()> mayResign;
    // Chance per action, in thousandths, of flipping the autoAttach check box.
    int toggleAutoPerMille = 5;
    // Chance per action, in thousandths, of attaching the other playable die first.
    int switchDiePerMille = 100;

    const QString &error() const { return m_error; }
    int resignations() const { return m_resignations; }
    int moves() const { return m_moves; }
    int throws() const { return m_throws; }
    int misclicks() const { return m_misclicks; }

    // The player has something to do now.
    bool wantsToAct() const;

    Action act();

    // A click that the game must ignore, as a person makes them: a die clicked while it is
    // not this player's turn to throw or play, a die that cannot be played, or the board
    // clicked where the carried die cannot move. Nothing may change; a click that does
    // something is recorded in error(). Can be called at any moment.
    void misclick();

    // Puts the pointer on row: a point of a row 1..24 on the board image, the top checker's
    // image for a bar or tray row.
    void pointAt(int row);

private:
    bool chance(int perMille) { return uniform(0, 999) < perMille; }
    bool coin() { return uniform(0, 1) == 1; }
    int uniform(int lo, int hi);
    size_t pickIndex(size_t n) { return size_t(uniform(0, int(n) - 1)); }

    // A pointer move somewhere over the board, as a hand passing over it does.
    void hoverSomewhere();
    bool tryResign(int perMille);
    Action fail(const QString &why);

    Engine &m_e;
    std::mt19937 m_rng;
    QString m_error;
    int m_resignations = 0;
    int m_moves = 0;
    int m_throws = 0;
    int m_misclicks = 0;
    int m_blockedThrows = 0;
};

// The player who acts next when the copies take turns: the one who wants to act, or, when
// both do (the opening throws), player a if pickA() says so; null when neither wants to.
// pickA is asked only when both want to act.
RandomPlayer *nextPlayer(RandomPlayer &a, RandomPlayer &b, const std::function<bool()> &pickA);

// "player: " and the faults the players recorded; empty when neither recorded one.
QString playerErrors(const RandomPlayer &a, const RandomPlayer &b);

} // namespace tabla::testsupport
