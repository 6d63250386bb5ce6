// The engine's side of the game protocol: sending its records, and acting on the partner's
// records (grammar in protocol/records.h), whose values are checked where they are read.
// Partner moves, throws and turn hand-overs wait in the event queue that the tick plays
// back one by one; the handshake, chat lines, the next game and resignations act at once.
#include "engine/engine.h"
#include "protocol/records.h"
#include "protocol/resume.h"

#include <QDebug>
#include <algorithm>
#include <optional>

namespace tabla {

// Sending ---------------------------------------------------------------------------------------

void Engine::sendRecord(const Record &record)
{
    noteOwnRecord(record);
    m_resume.noteSent(record);
    m_history.noteSent(record);
    // While the link is down the record waits in the resume log and goes out with the replay.
    if (m_resume.stage() == ResumeLog::Stage::Held)
        return;
    m_host->sendRecord(record);
}

void Engine::sendThrow(bool opening)
{
    sendRecord(protocol::throwRecord(opening, m_dice.leftValue, m_dice.rightValue));
    m_referee.localThrow(opening, m_dice.leftValue, m_dice.rightValue);
}

void Engine::sendMove()
{
    sendRecord(
        protocol::moveRecord(m_animation.moveFrom, m_animation.moveTo, m_dice.selectedValue));
    m_referee.localMove(m_animation.moveFrom, m_animation.moveTo, m_dice.selectedValue);
}

void Engine::sendTurnPassed()
{
    sendRecord(protocol::turnPassedRecord());
    m_referee.localPassed();
}

void Engine::sendHandOver()
{
    sendRecord(protocol::handOverRecord(m_dice.handOver));
    m_referee.localHandedOver(m_dice.handOver);
}

void Engine::sendNewGame()
{
    sendRecord(protocol::newGameRecord());
    m_referee.localNewGame();
}

void Engine::sendResign()
{
    sendRecord(protocol::resignRecord());
    m_referee.localResigned();
}

void Engine::sendHandshake(const QString &gameName, const QString &myName)
{
    // The initiator's handshake opens a new session; its announcement follows at once.
    resetExtensions();
    m_history.clear();
    sendRecord(protocol::handshakeRecord(gameName, myName));
    announceFeatures();
}

QStringList Engine::sendChat(const QString &line)
{
    if (m_agreedFeatures.has(protocol::Feature::Utf8)) {
        const QStringList pieces = protocol::utf8ChatPieces(line);
        for (const QString &piece : pieces)
            sendRecord(protocol::wideChatRecord(piece));
        return pieces;
    }
    const QStringList pieces = protocol::chatPieces(line);
    for (const QString &piece : pieces)
        sendRecord(protocol::chatRecord(piece));
    noteReplacedLetters(line);
    return pieces;
}

// Receiving --------------------------------------------------------------------------------------

void Engine::handleRecord(const Record &record)
{
    // The link's pulse says nothing of the game and is not kept.
    const bool beat = record.command == "b" && protocol::isExtensionRecord(record);
    if (!beat)
        m_history.noteReceived(record);
    // The link's own records of a resume are not numbered; every other record is.
    if (protocol::isResumeRecord(record)) {
        takeResumeRecord(record);
        changed();
        return;
    }
    // The link's pulse is written by the link itself, outside the numbered records.
    if (beat)
        return;
    m_resume.noteReceived();
    if (!m_link.partnerFault.isEmpty())
        return; // the partner was refused: the session is ending
    if (takeExtensionRecord(record)) {
        changed();
        return;
    }
    const std::optional<protocol::RecordValue> parsed = protocol::parse(record);
    if (!parsed)
        return;
    // A partner that speaks the extensions announces them before any game record of its
    // own; a game record that comes first means it announces nothing.
    if (!std::holds_alternative<protocol::Handshake>(*parsed)
        && !std::holds_alternative<protocol::Chat>(*parsed) && m_sessionActive)
        settleWithoutAnnouncement();
    // Every game record of the partner is judged by the rules when it arrives, before
    // anything of it is queued: one that breaks them ends the session.
    if (const PartnerFault fault = m_referee.take(*parsed); fault != PartnerFault::None) {
        qWarning().noquote() << "partner refused:" << partnerFaultName(fault) << "in record"
                             << QString::fromLatin1(record.command) << "at"
                             << m_referee.position().toText();
        refusePartner(partnerFaultWarning(fault));
        changed();
        return;
    }

    struct Visitor
    {
        Engine &e;
        const Record &record;

        // Queues a partner event and keeps the tick running to play it back.
        void queue(const PartnerEvent &event) const
        {
            e.pushEvent(event);
            e.m_eventsPending = true;
            e.switchTimer(true);
        }

        void operator()(const protocol::Handshake &handshake) const
        {
            e.takeHandshake(handshake, record);
        }
        void operator()(const protocol::Chat &chat) const
        {
            e.host().showPartnerLine(fromWire(chat.text));
        }
        void operator()(const protocol::Throw &thrown) const
        {
            if (!e.admitPartnerThrow(thrown))
                return;
            PartnerEvent event;
            event.kind = thrown.opening ? PartnerEventKind::FirstThrow : PartnerEventKind::Throw;
            event.left = quint8(thrown.left);
            event.right = quint8(thrown.right);
            // A partner that finishes a double throws right after its last move, without a
            // turn hand-over: while one of its moves or throws is still being shown, the next
            // event must wait for it to end.
            const bool partnerShowing = (e.m_animation.diceRolling && !e.m_animation.rollIsMine)
                || (e.m_animation.moveAnimating && !e.m_animation.moveIsMine);
            if (!partnerShowing)
                e.m_readyForEvent = true;
            queue(event);
        }
        void operator()(const protocol::Move &move) const
        {
            PartnerEvent event;
            event.kind = PartnerEventKind::Move;
            event.from = quint8(move.from);
            event.to = quint8(move.to);
            event.die = quint8(move.die);
            queue(event);
        }
        void operator()(const protocol::HandOver &handOver) const
        {
            PartnerEvent event;
            event.kind = PartnerEventKind::HandOver;
            event.handOver = handOver;
            queue(event);
        }
        void operator()(const protocol::TurnPassed &) const
        {
            PartnerEvent event;
            event.kind = PartnerEventKind::TurnPassed;
            queue(event);
        }
        void operator()(const protocol::NewGame &) const { e.takeNewGame(); }
        void operator()(const protocol::Resign &) const { e.takePartnerResignation(); }
    };
    std::visit(Visitor { *this, record }, *parsed);
    changed();
}

void Engine::renamePartner(const QString &name)
{
    m_partnerName = toWire(name);
    showPartnerName(fromWire(m_partnerName));
    changed();
}

QString Engine::sessionCaption(const QString &partner) const
{
    return fromWire(m_gameName)
        + (m_link.initiator ? QStringLiteral(" (бели)") : QStringLiteral(" (черни)"))
        + QStringLiteral(" Играя с ") + partner + QStringLiteral("    F1 - упътване, F2 - Чат");
}

void Engine::takeHandshake(const protocol::Handshake &handshake, const Record &record)
{
    m_gameName = handshake.gameName;
    const QString partner = fromWire(handshake.name);
    m_partnerName = handshake.name;
    showPartnerName(partner);
    m_view.sideLabel = m_link.initiator ? QStringLiteral("бели") : QStringLiteral("черни");
    host().rememberPartner(partner);
    if (!m_link.initiator) {
        // A new session: what an earlier one agreed does not carry over.
        resetExtensions();
        m_history.startWithLast();
        // The answer is the initiator's record with this player's name: it carries the
        // game name back, so both agree on it.
        Record reply = record;
        reply.setText(toWire(host().myName()));
        sendRecord(reply);
    }
    GameMode mode;
    if (modeFromGameName(m_gameName, mode)) {
        m_game.setMode(mode);
        m_view.gameNameLabel = shortLabel(mode);
    }
    startSession();
}

void Engine::showPartnerName(const QString &name)
{
    m_partnerDisplayName = name;
    m_view.caption = sessionCaption(name);
    m_view.partnerLabel = name;
}

// The partner event queue ----------------------------------------------------------------------

void Engine::pushEvent(const PartnerEvent &event)
{
    if (m_eventQueue.size() >= MaxQueuedEvents)
        return;
    m_eventQueue.push_back(event);
}

bool Engine::popEvent(PartnerEvent &event)
{
    if (m_eventQueue.empty())
        return false;
    event = m_eventQueue.front();
    m_eventQueue.pop_front();
    if (m_end.oldGameEvents > 0)
        --m_end.oldGameEvents;
    return true;
}

void Engine::clearEvents()
{
    m_eventQueue.clear();
    m_partnerDigests.clear();
    m_end.oldGameEvents = 0;
}

} // namespace tabla
