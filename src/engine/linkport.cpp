// The engine's side of the link: the few calls the connection code makes into the game.
#include "engine.h"

namespace tabla {

bool Engine::isInitiator() const
{
    return link.initiator;
}

void Engine::setInitiator(bool initiator)
{
    link.initiator = initiator;
}

bool Engine::sessionRunning() const
{
    return sessionActive;
}

void Engine::requestSessionEnd()
{
    link.disconnectPending = true;
    switchTimer(true);
}

void Engine::requestCloseExtraIncoming()
{
    link.rejectPending = true;
    switchTimer(true);
}

void Engine::receiveRecord(const GameMessage &record)
{
    handleMessage(record);
}

void Engine::startHandshake(const QString &gameName, const QString &myName)
{
    sendHandshake(gameName, myName);
}

void Engine::closeSession()
{
    sessionActive = false;
    switchTimer(false);
    discardAnimations();
    view.resignEnabled = false;
    clearEvents();
    readyForEvent = false;
    link.disconnectPending = false;
    link.initiator = false;
    myFirstThrown = false;
    partnerFirstThrown = false;
    view.readyColor = ReadyColor::Black;
    changed();
}

void Engine::showLinkOpen(bool open)
{
    if (open)
        view.readyColor = ReadyColor::Red;
    else if (view.readyColor == ReadyColor::Red)
        view.readyColor = ReadyColor::Black;
    changed();
}

} // namespace tabla
