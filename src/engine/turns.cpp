#include "engine.h"

namespace tabla {

void Engine::StartSession() { }
void Engine::ThrowDice() { }
void Engine::CompareFirstThrows() { }
void Engine::StartPartnerRoll() { }
void Engine::SelectDie(quint8) { }
void Engine::HidePhantomDie() { }
void Engine::StartMyMove() { }
void Engine::StartPartnerMove(int, int) { }
void Engine::ApplyMove() { }
void Engine::AfterMyMove() { }
void Engine::PassTurn() { }
void Engine::HandOverDouble() { }
void Engine::ShowHint(const QString &) { }
void Engine::ClearHint() { }
void Engine::ProcessEvent() { }
void Engine::DieLeftClick() { }
void Engine::DieRightClick() { }
void Engine::TableImageMouseMove(int, int) { }
void Engine::CheckerMouseMove(int, int, int) { }
void Engine::DieMouseMove(ImageState &) { }
void Engine::TableImageClick() { }
void Engine::AutoAttachClick(bool) { }

} // namespace tabla
