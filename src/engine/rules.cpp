#include "engine.h"

namespace tabla {

bool Engine::CanMove(int, int) const { return false; }
bool Engine::CanEnter(int) const { return false; }
bool Engine::CanBearOff(int, int) const { return false; }
bool Engine::IsPlayable(int) const { return false; }

} // namespace tabla
