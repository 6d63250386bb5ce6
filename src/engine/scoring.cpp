#include "engine.h"

namespace tabla {

void Engine::EndGame(bool) { }
void Engine::FinishGame(bool) { }
void Engine::StartNextGame() { }
void Engine::ThrowTableButtonClick() { }

} // namespace tabla
