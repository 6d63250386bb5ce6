// Two copies of the engine playing each other in one process.
//
// RandomPlayer acts for one Engine the way a person at the game window would, through the
// engine's click and pointer handlers only. GameTally counts the games two copies complete
// and how each ended. LoopbackHost and TwoCopies connect two engines without sockets: every
// record a copy sends is encoded into its host's outbox, and a pump hands those bytes to the
// other copy in pieces (random cuts, or one byte at a time) through a RecordReader, which
// calls handleRecord for each complete record.
//
// Everything is seeded, so a failure names the seed that reproduces it.
#pragma once

#include "engine/engine.h"
#include "enginechecks.h"
#include "protocol/record.h"
#include "recordinghost.h"

#include <QByteArray>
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
// A recording host with no sockets whose sent records are encoded into a byte outbox, to be
// cut and delivered as a connection would; the records themselves are not kept (a long run
// sends very many).
class LoopbackHost : public RecordingHost
{
public:
    explicit LoopbackHost(QString name = QStringLiteral("NoName"));

    QByteArray wire; // encoded records not yet delivered
    QByteArray sentLog; // every byte ever sent, when logging is on
    bool logging = false;
    int records = 0;

    void sendRecord(const Record &record) override;
};

// ---------------------------------------------------------------------------------------
// Two engines A (the initiator) and B joined by loopback hosts, with a random player each.
class TwoCopies : public GameTally
{
public:
    enum Cuts { RandomCuts, ByteByByte, WholeRecords };

    explicit TwoCopies(quint32 seed, Cuts cuts = RandomCuts);

    // Resignations come only when the partner has played back everything (the default), or
    // at any moment (resignAnyTime): with this copy's moves still on their way or waiting to
    // be played back, with the partner's records of the game still on their way here, and
    // at the start of a new game that the partner's copy has not set up yet. Never while the
    // partner's own resignation is on its way here: when both resign at once and the second
    // "t" arrives after the first resigner has already scored the game, nothing in the
    // protocol can settle who lost.
    bool resignAnyTime = false;
    bool resignAllowed(const Engine &e) const;

    const quint32 seed;
    Cuts cuts;
    LoopbackHost hostA, hostB;
    Engine a, b;
    RandomPlayer playerA, playerB;
    RecordReader toA, toB; // the readers of A's and B's incoming connection
    QString gameName;

    long long ticks = 0;
    int checks = 0;
    // The latest actions and delivered records, for failure messages.
    QStringList recent;
    void note(const QString &line);

    // The session starts: A sends its handshake, B answers from handleRecord.
    void connect(const QString &name);

    qsizetype inFlight() const;

    // Hands at most maxBytes of from's outbox to the other copy, in one read.
    void deliver(LoopbackHost &from, qsizetype maxBytes);
    // One read's worth of from's outbox, cut as the fixture's mode says.
    void deliverPiece(LoopbackHost &from);
    // Delivers everything both ways (replies included), piece by piece.
    void pumpAll();

    // One timer tick on each copy whose timer is on.
    void tick();
    // Only e's timer runs (the other copy's is slow) while running() holds, for at most
    // maxTicks ticks; the games are tallied after each tick.
    void tickAlone(Engine &e, const std::function<bool()> &running, int maxTicks);
    // Bookkeeping after every call into an engine: game ends and completed games.
    void observe() { observeGames(a, b); }

    // Nothing moves and nothing is on its way: the two boards must show one position.
    bool quiescent() const;

    // Checks that hold at every moment. Empty when they do.
    QString checkAlways() const;
    // Checks for a quiescent moment. Empty when they hold.
    QString checkQuiescent();

    QString describe() const;

    // Does what the player chooses and notes it.
    RandomPlayer::Action actFor(RandomPlayer &p);

    // --- Lockstep: one action, then deliver and tick until both copies have settled. ------

    // Ticks (delivering after each tick) until neither copy animates, nothing is in flight,
    // no end-of-game period runs and no queued event is waiting to be processed.
    QString settle(int maxTicks = 20000);
    // Plays until both copies have completed `games` games. Empty when all went well.
    QString runLockstep(int games, long long maxActions = 0);

    // --- Interleaved: both copies tick all the time, records arrive late and in pieces, and
    // each player acts after a random pause, also while the other copy is still animating. ---
    QString runInterleaved(int games, long long maxTicks = 0);

    // Chat lines each copy sent, in order; the partner's host must show exactly these.
    QStringList chatFromA, chatFromB;
    void chat(Engine &from);

private:
    int uniform(int lo, int hi);
    bool actAfterPause(RandomPlayer &p, int &wait);
    void deliverLate(LoopbackHost &from, int &stall);

    std::mt19937 m_rng;
};

} // namespace tabla::testsupport
