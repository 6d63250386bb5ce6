#include "engine.h"

namespace tabla {

void Engine::ExecutionTimerTimer() { }
void Engine::DiscardAnimations() { }

} // namespace tabla
