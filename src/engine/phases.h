// The phases of a turn and of the end of a game, as explicit states with one transition per
// event. The engine moves through them; everything else (dice, pictures, hints, records)
// follows from the phase it is in.
//
// Turn phases of one copy (the partner's copy is in the mirrored phase):
//
//   phase          the player ...                       events that leave it
//   -------------  -----------------------------------  -------------------------------------------
//   OpeningThrow   makes the opening throw              thrown           -> OpeningWait
//   OpeningWait    waits for the partner's opening      openingCompared  -> Play (higher),
//                  throw (also before any session)                          PartnerTurn (lower),
//                                                                           OpeningThrow (a tie)
//   Throw          throws                               thrown           -> Play, or PartnerTurn
//                                                                           when no die is playable
//   Play           plays the thrown dice                turnPassed, handedOver -> PartnerTurn
//   FinishDouble   finishes the partner's double        finisherThrows   -> Throw, turnPassed
//   PartnerTurn    watches the partner's turn           partnerPassed    -> Throw,
//                                                       partnerHandedOver -> FinishDouble
//   Won / Lost     sees the end of the game             nextGame         -> Throw (winner),
//                                                                           PartnerTurn (loser)
//
// From any phase: sessionStarted -> OpeningThrow, gameDecided -> Won / Lost; partnerPassed
// from any phase gives the throw (a partner may pass during the opening once it has won it).
// Both players resigning at the same moment: resignationsCrossed turns Lost into Won on the
// copy whose partner initiated the session.
//
// End of a game (who sets up the next game, and when): the winner's "s" and the loser's own
// end of the end-of-game period come in either order; see NextGameRecord.
#pragma once

#include <QtGlobal>

namespace tabla {

enum class TurnPhase : quint8 {
    OpeningThrow,
    OpeningWait,
    Throw,
    Play,
    FinishDouble,
    PartnerTurn,
    Won,
    Lost,
};

// The turn as the dice and the pointer see it: whether this copy throws, plays, finishes a
// double or waits, and how the game ended.
enum class TurnState : quint8 { Waiting, Throw, Play, FinishDouble, Won, Lost };

constexpr TurnState turnStateOf(TurnPhase phase)
{
    switch (phase) {
    case TurnPhase::OpeningThrow:
    case TurnPhase::Throw:
        return TurnState::Throw;
    case TurnPhase::Play:
        return TurnState::Play;
    case TurnPhase::FinishDouble:
        return TurnState::FinishDouble;
    case TurnPhase::Won:
        return TurnState::Won;
    case TurnPhase::Lost:
        return TurnState::Lost;
    case TurnPhase::OpeningWait:
    case TurnPhase::PartnerTurn:
        break;
    }
    return TurnState::Waiting;
}

constexpr bool isOpening(TurnPhase phase)
{
    return phase == TurnPhase::OpeningThrow || phase == TurnPhase::OpeningWait;
}

// The phase of a turn state, in the opening throws or after them.
TurnPhase phaseOf(TurnState state, bool opening);

// The turn phase of one copy and its transitions. Each transition names the event; a
// transition that the rules never make from the current phase is a fault of the caller and
// asserted in debug builds.
class TurnFlow
{
public:
    TurnPhase phase() const { return m_phase; }
    TurnState state() const { return turnStateOf(m_phase); }
    // The player has not yet passed the turn or handed a double over in this game (its
    // doubles are then played as in Tabla).
    bool firstTurn() const { return m_firstTurn; }

    // A session begins with the opening throws.
    void sessionStarted()
    {
        m_phase = TurnPhase::OpeningThrow;
        m_firstTurn = true;
    }
    // This copy has thrown: an opening throw waits for the partner's; a turn's throw is played,
    // or passes at once when no die can be played.
    void thrown(bool anyPlayable);
    // Both opening throws are known: the higher plays its dice, a tie throws again.
    void openingCompared(int mine, int partners);
    // This player passes the turn ("y"), or hands the rest of a double to the partner ("o").
    void turnPassed();
    void handedOver();
    // A player finishing the partner's double, stuck or done, throws for its own turn.
    void finisherThrows();
    // The partner's records.
    void partnerPassed() { m_phase = TurnPhase::Throw; }
    void partnerHandedOver() { m_phase = TurnPhase::FinishDouble; }
    // The game is over on this copy.
    void gameDecided(bool won) { m_phase = won ? TurnPhase::Won : TurnPhase::Lost; }
    // Both players resigned the game at the same moment; the partner's resignation stands.
    void resignationsCrossed();
    // The next game is set up: the winner throws first.
    void nextGame(bool won);

    // Set-up for tests.
    void restore(TurnPhase phase) { m_phase = phase; }
    void restoreFirstTurn(bool first) { m_firstTurn = first; }

private:
    TurnPhase m_phase = TurnPhase::OpeningWait;
    bool m_firstTurn = true;
};

// Where the next game's set-up stands between the two copies. The winner sets up the next
// game as soon as its end-of-game period is over and says so ("s"); the loser's period can
// end before or after that record arrives.
enum class NextGameRecord : quint8 {
    // No "s" is outstanding: the game runs, or its end is being shown and no "s" came yet.
    NotYet,
    // The winner's "s" came while this copy still showed (or played back) the old game: what
    // follows it is the new game and is kept when this copy sets the new game up.
    CameFirst,
    // This copy lost and has set up the next game before the "s": what is queued before the
    // "s" is left over from the old game and is dropped when it comes.
    Awaited,
};

// What the copies have said about the end of the game that is ending and the next one.
struct GameEnd
{
    NextGameRecord nextGame = NextGameRecord::NotYet;
    // With nextGame CameFirst while the old game was still being played back here: how many
    // of the queued events (the winner's last moves) belong to the old game.
    quint32 oldGameEvents = 0;
    // A "t" for the winner's new game that came before this copy had finished the last one:
    // the last game is finished first, and the resignation is taken on the following tick.
    bool nextGameResigned = false;
    // The local player resigned the game that is ending. When both players resign at the
    // same moment each copy first takes its own resignation; the initiator's then stands on
    // both copies, so exactly one side wins.
    bool myResignation = false;
    // The partner resigned the game that is ending. A second "t" before this copy has set up
    // the next game can only give up that next game, which the partner's copy has begun.
    bool partnerResignation = false;
};

} // namespace tabla
