#include "engine/engine.h"

namespace tabla {

void Engine::SendMessage(const TGameMessage &record) { m_host->sendRecord(record); }
void Engine::SendThrow() { }
void Engine::SendMove() { }
void Engine::SendTurnPassed() { }
void Engine::SendHandOver() { }
void Engine::SendNewGame() { }
void Engine::SendResign() { }
void Engine::SendHandshake(const QString &, const QString &) { }
void Engine::SendChat(const QString &) { }
void Engine::HandleMessage(const TGameMessage &) { }
void Engine::PushEvent(const TRemoteEvent &) { }
bool Engine::PopEvent(TRemoteEvent &) { return false; }
void Engine::ClearEvents() { }

} // namespace tabla
