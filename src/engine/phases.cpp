// Transitions of the turn phase (table in phases.h).
#include "phases.h"

#include <cassert>

namespace tabla {

void TurnFlow::thrown(bool anyPlayable)
{
    assert(m_phase == TurnPhase::OpeningThrow || m_phase == TurnPhase::Throw);
    // An opening throw ignores anyPlayable: who plays is settled only by openingCompared.
    if (m_phase == TurnPhase::OpeningThrow)
        m_phase = TurnPhase::OpeningWait;
    else
        m_phase = anyPlayable ? TurnPhase::Play : TurnPhase::PartnerTurn;
}

void TurnFlow::openingCompared(int mine, int partners)
{
    // With 5 against 3 this copy plays; the partner's copy, comparing 3 against 5, waits.
    if (mine > partners)
        m_phase = TurnPhase::Play;
    else if (mine < partners)
        m_phase = TurnPhase::PartnerTurn;
    else
        m_phase = TurnPhase::OpeningThrow;
}

// No phase is asserted, since a pass can leave Play as well as FinishDouble.
void TurnFlow::turnPassed()
{
    m_phase = TurnPhase::PartnerTurn;
    m_firstTurn = false;
}

void TurnFlow::handedOver()
{
    assert(m_phase == TurnPhase::Play);
    m_phase = TurnPhase::PartnerTurn;
    m_firstTurn = false;
}

// m_firstTurn stays as it is: finishing the partner's double does not use up this player's own
// first turn.
void TurnFlow::finisherThrows()
{
    assert(m_phase == TurnPhase::FinishDouble);
    m_phase = TurnPhase::Throw;
}

void TurnFlow::resignationsCrossed()
{
    assert(m_phase == TurnPhase::Lost);
    m_phase = TurnPhase::Won;
}

void TurnFlow::nextGame(bool won)
{
    m_phase = won ? TurnPhase::Throw : TurnPhase::PartnerTurn;
    m_firstTurn = true;
}

// The reverse of turnStateOf. Waiting and Throw each stand for two phases, so only they need the
// opening flag.
TurnPhase phaseOf(TurnState state, bool opening)
{
    switch (state) {
    case TurnState::Waiting:
        return opening ? TurnPhase::OpeningWait : TurnPhase::PartnerTurn;
    case TurnState::Throw:
        return opening ? TurnPhase::OpeningThrow : TurnPhase::Throw;
    case TurnState::Play:
        return TurnPhase::Play;
    case TurnState::FinishDouble:
        return TurnPhase::FinishDouble;
    case TurnState::Won:
        return TurnPhase::Won;
    case TurnState::Lost:
        return TurnPhase::Lost;
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return TurnPhase::PartnerTurn;
}

} // namespace tabla
