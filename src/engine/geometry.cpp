#include "engine.h"

namespace tabla {

void Engine::DrawBoard(int, int) { }
int Engine::RowAt(int, int) const { return 0; }

} // namespace tabla
