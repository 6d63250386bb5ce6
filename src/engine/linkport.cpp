// The engine's side of the link: the few calls the connection code makes into the game.
#include "engine.h"

namespace tabla {

bool Engine::isInitiator() const
{
    return m_link.initiator;
}

void Engine::setInitiator(bool initiator)
{
    m_link.initiator = initiator;
}

bool Engine::sessionRunning() const
{
    return m_sessionActive;
}

void Engine::requestSessionEnd()
{
    m_link.disconnectPending = true;
    switchTimer(true);
}

void Engine::requestCloseExtraIncoming()
{
    m_link.rejectPending = true;
    switchTimer(true);
}

void Engine::receiveRecord(const Record &record)
{
    handleRecord(record);
    // The last record of the partner's replay makes this copy's digest of a resume due.
    sendResumeDigestWhenComplete();
}

void Engine::startHandshake(const QString &gameName, const QString &myName)
{
    sendHandshake(gameName, myName);
}

void Engine::closeSession()
{
    m_sessionActive = false;
    m_referee.stop();
    switchTimer(false);
    discardAnimations();
    m_view.resignEnabled = false;
    clearEvents();
    m_readyForEvent = false;
    m_link.disconnectPending = false;
    m_link.partnerFault.clear();
    m_link.initiator = false;
    resetExtensions();
    m_partnerFirstThrown = false;
    m_view.readyColor = ReadyColor::Black;
    // The board shows how the session ended and takes nothing more: no throw, no die, no
    // move, until the next session starts its opening throws.
    m_game.turn().restore(TurnPhase::OpeningWait);
    m_dice.leftPlayable = m_dice.rightPlayable = false;
    m_dice.leftSelected = m_dice.rightSelected = false;
    m_view.boardCursor = Cursor::Default;
    for (ImageState *image : { &m_view.dieLeft, &m_view.dieRight })
        image->cursor = Cursor::Default;
    m_animation.hintBlinking = false;
    m_view.hintText = View::SessionEndedHint;
    m_view.hintColor = QColor(Qt::red);
    m_view.caption = View::IdleCaption;
    m_view.sideLabel.clear();
    m_view.partnerLabel.clear();
    m_view.pipLabel.clear();
    changed();
}

void Engine::showLinkOpen(bool open)
{
    if (open)
        m_view.readyColor = ReadyColor::Red;
    else if (m_view.readyColor == ReadyColor::Red)
        m_view.readyColor = ReadyColor::Black;
    changed();
}

bool Engine::offersOneConnection() const
{
    return m_offeredFeatures.has(protocol::Feature::OneConnection);
}

QString Engine::partnerFault() const
{
    return m_link.partnerFault;
}

void Engine::refusePartner(const QString &warning)
{
    if (!m_sessionActive || !m_link.partnerFault.isEmpty())
        return;
    m_link.partnerFault = warning;
    clearEvents();
    m_readyForEvent = false;
    requestSessionEnd();
}

} // namespace tabla
