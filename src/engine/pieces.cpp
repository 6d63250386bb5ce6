#include "engine.h"

namespace tabla {

void Engine::CreateCheckers() { }
void Engine::DrawDie(ImageState &, int, bool) { }
void Engine::ShowDice(int, int) { }
void Engine::LayoutRow(int) { }
QImage Engine::RenderPanel(int, int) const { return {}; }

} // namespace tabla
