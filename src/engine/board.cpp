#include "engine.h"

namespace tabla {

int Engine::TopChecker(int) const { return 0; }
int Engine::CheckerCount(int) const { return 0; }
int Engine::RowOfChecker(int) const { return 0; }
void Engine::SetupBoard() { }
int Engine::TargetRow(int, int) { return 0; }
int Engine::MapPartnerFrom(int) const { return 0; }
int Engine::MapPartnerTo(int) const { return 0; }
QString Engine::CheckBoardInvariants() const { return {}; }

} // namespace tabla
