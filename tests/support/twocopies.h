// Two copies of the program playing each other: the one scenario helper of the tests.
//
// TwoCopies is the core every variant shares: copy A (the initiator) and copy B, a wire
// between them that the variant provides, and one way to run a scenario on them: tick the
// copies until a condition holds, settle (deliver and tick until nothing moves and nothing is
// on its way), play a row through the window's click handler, let random players play whole
// games in lockstep, and check that the two copies agree. The variants:
//   EnginePair (enginepair.h)  two engines wired in memory, record by record or cut in bytes
//   NetPair (netcopies.h)      two engines with their Connections over real TCP on 127.0.0.1
//   AppPair (apppair.h)        two whole programs with their windows
//
// GameTally counts the games two copies complete and how each ended; it also serves a test
// that joins two copies in a way of its own.
#pragma once

#include "engine/engine.h"
#include "enginechecks.h"
#include "randomplayer.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <random>
#include <vector>

namespace tabla::testsupport {

// ---------------------------------------------------------------------------------------
// The games two copies A and B have completed, read off the engines after every call into
// them: a game ends when its end-of-game period starts and is completed when it is over.
class GameTally
{
public:
    // Per copy, one entry per game that reached its end: won, the trays it is scored by,
    // and its mode.
    struct GameEnd
    {
        bool won;
        int myTray;
        int partnerTray;
        GameMode mode;
    };
    std::vector<GameEnd> endsA, endsB;
    int gamesDoneA = 0, gamesDoneB = 0; // startNextGame completed

    // Bookkeeping after every call into an engine: game ends and completed games.
    void observeGames(const Engine &a, const Engine &b);
    // Counting starts again (B is a new copy); A may be in an end-of-game period now.
    void restartTally(const Engine &a);

    // Every game completed on both copies has one winner, and both copies agree on its mars.
    QString checkGameEnds() const;
    // Both copies have completed the same number of games.
    QString checkGamesDone() const;
    // For failure messages: the games completed, the tick and both copies' state.
    QString describeGames(const Engine &a, const Engine &b, long long tick) const;

private:
    static void watch(const Engine &e, bool &wasOver, std::vector<GameEnd> &ends, int &done);

    bool m_wasOverA = false, m_wasOverB = false;
};

// ---------------------------------------------------------------------------------------
class TwoCopies : public GameTally
{
public:
    TwoCopies(const TwoCopies &) = delete;
    TwoCopies &operator=(const TwoCopies &) = delete;
    virtual ~TwoCopies() = default;

    // --- The copies ----------------------------------------------------------------------

    Engine &engineA() { return const_cast<Engine &>(copy(Side::A)); }
    Engine &engineB() { return const_cast<Engine &>(copy(Side::B)); }
    const Engine &engineA() const { return copy(Side::A); }
    const Engine &engineB() const { return copy(Side::B); }
    // "A" or "B", for messages.
    const char *nameOf(const Engine &e) const { return &e == &engineA() ? "A" : "B"; }

    // --- The wire --------------------------------------------------------------------------

    // What was sent and has not been handled by the other copy yet.
    virtual qsizetype inFlight() const = 0;
    // Delivers everything in flight both ways, replies included; false when it did not all
    // arrive.
    virtual bool deliver() = 0;

    // --- The clock -------------------------------------------------------------------------

    // count ticks of the clock: each copy whose timer is on ticks once, A first, and the
    // games are tallied after each; a wire that delivers as it goes delivers after the tick.
    void tick(int count = 1);
    // Ticks until done() holds; false if it does not within limit ticks.
    virtual bool tickUntil(const std::function<bool()> &done, int limit = 2000);
    // Delivers and ticks until both copies' timers have nothing left to do and nothing is on
    // its way, checking checkAlways() after every tick. Empty when they settled.
    QString settle(int maxTicks = 20000);
    // Plays the top checker of row on e with the die on the pointer, both copies ticking
    // (see playRow in enginescript.h).
    bool playRow(Engine &e, int row);
    // Bookkeeping after every call into an engine: game ends and completed games.
    void observe() { observeGames(engineA(), engineB()); }

    long long ticks = 0;

    // --- Random players --------------------------------------------------------------------

    std::optional<RandomPlayer> playerA, playerB;
    // Seeds both copies' dice and animations and gives each a random player, all from seed.
    void makePlayers(quint32 seed);
    // Whether a random player may resign on e now: by default once nothing is in flight.
    virtual bool resignAllowed(const Engine &e) const;
    // Does what the player chooses and notes it.
    RandomPlayer::Action actFor(RandomPlayer &p);

    // In lockstep, one action in misclickOneIn comes with a misclick of the other player and
    // one in chatOneIn with a chat line of either copy; 0: never.
    int misclickOneIn = 0;
    int chatOneIn = 0;
    // Lockstep: one action, then deliver and tick until both copies have settled, checking
    // the two copies at every settled moment, until both have completed `games` games. Empty
    // when all went well; otherwise what went wrong and describe().
    QString runLockstep(int games, long long maxActions = 0);

    // Chat lines each copy sent through chat(), in order.
    QStringList chatFromA, chatFromB;
    void chat(Engine &from);

    // --- Checks ----------------------------------------------------------------------------

    // Nothing moves and nothing is on its way: the two boards must show one position.
    bool quiescent() const;
    // Checks that hold at every moment. Empty when they do.
    QString checkAlways() const;
    // Checks for a quiescent moment. Empty when they hold.
    QString checkQuiescent();
    int checks = 0;

    // The latest actions and delivered records, for failure messages.
    QStringList recent;
    void note(const QString &line);
    // The set-up, the games, both copies' state and the recent notes.
    QString describe() const;

protected:
    enum class Side { A, B };

    explicit TwoCopies(quint32 seed = 1);

    virtual const Engine &copy(Side side) const = 0;
    // One tick of one copy: by default its engine's tick, when its timer is on.
    virtual void tickCopy(Side side);
    // After each tick of the clock (the wire's delivery, the clock of windowed copies).
    virtual void afterTick() { }
    // The start of describe(): what tells this set-up apart (seed, game, ports).
    virtual QString describeSetup() const { return {}; }

    int uniform(int lo, int hi);

    quint32 m_seed;
    std::mt19937 m_rng;
};

} // namespace tabla::testsupport
