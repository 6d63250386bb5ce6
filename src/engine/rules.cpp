// Move legality for the local player: the game model's rules, asked about the game's position.
#include "engine.h"

namespace tabla {

// A row that is not 1..28 (0 is "no row") or a die that is not 1..6 gives false.
bool Engine::canMove(int row, int die) const
{
    return m_game.canMove(row, die);
}

bool Engine::canEnter(int die) const
{
    return m_game.canEnter(die);
}

bool Engine::canBearOff(int row, int die) const
{
    return m_game.canBearOff(row, die);
}

bool Engine::isPlayable(int die) const
{
    return m_game.isPlayable(die);
}

} // namespace tabla
