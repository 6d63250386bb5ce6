/*
 * Hands positions to the engine's own setPosition and position and converts nothing itself.
 */
#include "modelengine.h"


namespace tabla::testsupport {

using model::Position;
using model::Side;

void layOut(Engine &e, const Position &pos)
{
    e.setPosition(pos);
}

std::optional<Position> readBack(const Engine &e)
{
    return e.position();
}

} // namespace tabla::testsupport
