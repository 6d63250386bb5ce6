// The referee of the partner's records: every throw, move, turn hand-over, double hand-over,
// next game and resignation the partner's copy sends is checked against the rules the local
// player is held to, before anything of it is queued or shown.
//
// The referee keeps its own game in arrival order: the position (in the partner's view, so
// that the partner's moves are "mine" to the model's rules), whose turn it is, the partner's
// dice and which of them are played, the stage of a double and how the game ended. The local
// player's records advance it when they are sent, the partner's when they arrive; neither
// waits for the board's animations. Local records are trusted (the local player is held to
// the rules where it acts); the partner's are judged:
//
//   - one opening throw per player and opening round; a tie starts a new round;
//   - a throw only when it is the partner's turn to throw (after this copy passed, after
//     its own finish of this copy's double, or at the start of a game it won);
//   - a move only in the partner's turn, after its throw, with a die of that throw not yet
//     played, and only where canMove allows it (one checker, one die);
//   - "y" only when no unplayed die of the throw can be played (or the double is done);
//   - "o" only where a stuck double of Gulbara or Chelebi is handed over, with exactly the
//     values the turn flow writes for it;
//   - "s" only from the winner of the game that has ended.
// Resignations are taken at any moment, as the turn flow takes them.
#pragma once

#include "model/plays.h"
#include "model/position.h"
#include "phases.h"
#include "protocol/records.h"

#include <QByteArray>
#include <QString>

namespace tabla {

// What the partner's copy did that the rules forbid.
enum class PartnerFault : quint8 {
    None,
    OpeningThrowTwice, // a second opening throw in one round
    ThrowOutOfTurn, // a throw (also an opening throw) when it is not its turn to throw
    MoveOutOfTurn, // a move while it is not the partner's turn
    MoveBeforeThrow, // a move in its turn before its throw
    DieNotThrown, // a move with a die it did not throw
    DieUsedTwice, // a die played again, or a double played more often than it allows
    MoveAgainstRules, // a move the rules do not allow with that die
    PassWithPlayableDie, // "y" while a die of its throw can still be played
    PassOutOfTurn, // "y" while it is not its turn, or where the double must be handed over
    HandOverAgainstRules, // "o" where the rules hand nothing over
    HandOverWrongCount, // "o" with another double or count than the stuck double
    NewGameWithoutWin, // "s" from a player who did not win the game
};

// The warning the session end shows for a fault: one Bulgarian sentence saying what the
// partner's copy did. Empty for None.
QString partnerFaultWarning(PartnerFault fault);
// A short English name of the fault, for the log.
const char *partnerFaultName(PartnerFault fault);

class Referee
{
public:
    // Tracking ------------------------------------------------------------------------------

    // A session starts with the opening throws of its first game. `gameName` (raw
    // Windows-1251) decides the mode of the games after the first one.
    void startSession(model::GameMode mode, const QByteArray &gameName, bool initiator);
    // No session: nothing is checked until the next one starts.
    void stop() { m_tracking = false; }
    // Judging again after a stop within the same session (a set-up that the referee was
    // brought in step with).
    void resume() { m_tracking = m_enabled; }
    // Off, no session is judged (tests of the framing and of the queue that feed a copy
    // records out of any game); on by default.
    void setEnabled(bool on)
    {
        m_enabled = on;
        m_tracking = m_tracking && on;
    }
    bool tracking() const { return m_tracking; }

    // The position as the checks see it, in the local view.
    model::Position position() const { return m_partnerView.mirrored(); }
    // Puts the board in another position (set-up of tests); the turn
    // stays where it is.
    void setPosition(const model::Position &localView);
    // The local copy's turn phase as the records so far say (in arrival order, ahead of the
    // board, which plays the partner's records back one by one).
    TurnPhase phase() const { return m_phase; }
    // Set-up of a turn without its records (tests): the partner is to throw when it is its
    // turn; the dice of a turn under way are not known.
    void restorePhase(TurnPhase phase);
    bool gameOver() const { return m_gameOver; }

    // The local player's records, when they are sent ---------------------------------------

    void localThrow(bool opening, int left, int right);
    void localMove(int from, int to, int die);
    void localPassed();
    void localHandedOver(const protocol::HandOver &handOver);
    void localNewGame();
    void localResigned();
    // This copy lost and has set up the next game, which waits for the winner's "s"; a
    // resignation from now on gives up that next game.
    void localNextGameSetUp();

    // The partner's records, when they arrive ------------------------------------------------
    // Each checks the record and, when it is allowed, takes it into the referee's game. A
    // refused record changes nothing.

    PartnerFault take(const protocol::RecordValue &record);
    PartnerFault partnerThrow(bool opening, int left, int right);
    // Rows in the partner's own numbering, as its copy sends them.
    PartnerFault partnerMove(int from, int to, int die);
    PartnerFault partnerPassed();
    PartnerFault partnerHandedOver(const protocol::HandOver &handOver);
    PartnerFault partnerNewGame();
    PartnerFault partnerResigned();

private:
    enum class Winner : quint8 { Local, Partner };
    // What the partner must do next in its turn (the phase is PartnerTurn).
    enum class Next : quint8 { Throw, Move, Pass, HandOver };

    void newGame(bool partnerThrows);
    // The partner is to throw for its own turn.
    void partnerToThrow();
    bool decided() const { return m_phase == TurnPhase::Won || m_phase == TurnPhase::Lost; }
    // The partner plays a throw or a double it was handed (not yet: it is to throw).
    bool partnerPlaying() const
    {
        return m_phase == TurnPhase::PartnerTurn && m_next != Next::Throw;
    }
    void decide(Winner winner);
    // The partner plays a throw (its own after "n", or its winning opening throw).
    void startPartnerPlay(int left, int right);
    // A double's stage after a move of it or at its start: goes on, or ends as the turn flow
    // ends it (afterStage).
    void followDouble();
    void compareOpening();

    bool m_tracking = false;
    bool m_enabled = true;
    QByteArray m_gameName;
    bool m_initiator = false;
    model::Position m_partnerView; // the partner's checkers are "mine" here
    TurnPhase m_phase = TurnPhase::OpeningThrow;

    // The opening round: each side's throw, 0 while not thrown.
    int m_localOpening = 0;
    int m_partnerOpening = 0;
    int m_partnerOpeningLeft = 0;
    int m_partnerOpeningRight = 0;

    // The partner's turn.
    bool m_partnerFirstTurn = true;
    Next m_next = Next::Throw;
    bool m_double = false;
    int m_dice[2] = { 0, 0 }; // a throw of two different dice
    bool m_used[2] = { false, false };
    model::DoubleStage m_stage; // a double: the stage being played
    int m_stageMoves = 0; // moves of m_stage played
    int m_firstStageDie = 0; // the die of the first stage of this double (thrown or handed over)
    // The partner plays its own throw (Thrower) or finishes this copy's double (Finisher).
    model::DoubleRole m_role = model::DoubleRole::Thrower;
    // The "o" the turn flow writes for the stuck double: its value and count; its four flags
    // follow from the count (an odd move of a pair leaves both dice unused before it).
    int m_handOverValue = 0;
    int m_handOverCount = 0;

    // The end of the game.
    bool m_gameOver = false;
    Winner m_winner = Winner::Local;
    bool m_localResigned = false;
    bool m_partnerResigned = false;
    // The partner gave up the next game before this copy set it up ("s").
    bool m_nextGameResigned = false;
    // This copy lost, has set up the next game, and maybe given it up already, all before
    // the winner's "s" came.
    bool m_localMovedOn = false;
    bool m_localNextGameResigned = false;
};

} // namespace tabla
