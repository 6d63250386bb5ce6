// The game protocol: the command letters the two copies send each other, the dispatcher of
// received records, and the queue of partner events that the tick plays back one by one.
//
// Command letters (first byte of Command; digits are '0'..'9', parts joined directly):
//
//   "a"                     handshake; GameName: the game, Text: the sender's name. The
//                           initiator sends it when its connection opens, the partner
//                           answers with the same record carrying its own name.
//   "c"                     chat; Text: one line.
//   "f" L R                 opening throw, left die (the larger) and right die.
//   "n" L R                 throw.
//   "m" FF TT D             move from row FF to row TT (two digits each, the sender's own
//                           numbering: its bar 27, its tray 28) with die D.
//   "o" V C u u s s         the receiver finishes a double of V; C = moves already played
//                           minus one; then 'y' or 'n' for leftUsed, rightUsed,
//                           leftSelected, rightSelected before the sender's last booking.
//   "s"                     the winner sets up the next game.
//   "t"                     resignation.
//   "y"                     the receiver's turn.
//
// Examples: "n52", "m24186", "m03285" (bearing off), "m27232" (entering), "o41ynny".
// Values from the partner are checked here, where they enter: a digit position without a
// digit, a row outside 1..28 or a die outside 1..6 rejects the whole record.
#include "engine/engine.h"
#include "engine/partnermoves.h"

#include <algorithm>
#include <optional>

namespace tabla {

namespace {

QByteArray digit(int value)
{
    return QByteArray(1, char('0' + qBound(0, value, 9)));
}

QByteArray twoDigits(int value)
{
    return digit(value / 10 % 10) + digit(value % 10);
}

QByteArray letter(bool flag)
{
    return flag ? QByteArrayLiteral("y") : QByteArrayLiteral("n");
}

// The digit at a 1-based position of the command, or nothing when there is none.
std::optional<int> digitAt(const QByteArray &command, int position)
{
    if (position > command.size())
        return std::nullopt;
    const char c = command.at(position - 1);
    if (c < '0' || c > '9')
        return std::nullopt;
    return c - '0';
}

std::optional<int> dieAt(const QByteArray &command, int position)
{
    const auto value = digitAt(command, position);
    if (!value || !isValidDie(*value))
        return std::nullopt;
    return value;
}

std::optional<int> rowFrom(const QByteArray &command, int position)
{
    const auto tens = digitAt(command, position);
    const auto ones = digitAt(command, position + 1);
    if (!tens || !ones || !isValidRow(*tens * 10 + *ones))
        return std::nullopt;
    return *tens * 10 + *ones;
}

// 'y' is true; any other character, and a missing one, false.
bool flagAt(const QByteArray &command, int position)
{
    return position <= command.size() && command.at(position - 1) == 'y';
}

} // namespace

// The partner resigned: the game ends as won by the local player.
void takeResignation(Engine &e)
{
    e.switchTimer(false);
    e.eventsPending = false;
    e.readyForEvent = false;
    e.finishGame(true);
    e.partnerResignation = true;
}

// Sending ---------------------------------------------------------------------------------------

void Engine::sendMessage(const GameMessage &record)
{
    m_host->sendRecord(record);
}

namespace {
GameMessage commandRecord(const QByteArray &command)
{
    GameMessage record;
    clearMessage(record);
    record.setCommand(command);
    return record;
}
} // namespace

void Engine::sendThrow()
{
    const QByteArray letter = firstThrowPhase ? "f" : "n";
    sendMessage(commandRecord(letter + digit(leftValue) + digit(rightValue)));
}

void Engine::sendMove()
{
    sendMessage(
        commandRecord("m" + twoDigits(moveFrom) + twoDigits(moveTo) + digit(selectedValue)));
}

void Engine::sendTurnPassed()
{
    sendMessage(commandRecord("y"));
}

void Engine::sendHandOver()
{
    sendMessage(
        commandRecord("o" + digit(doubleValue) + digit(movesPlayed - 1) + letter(doubleSnapshot[0])
            + letter(doubleSnapshot[1]) + letter(doubleSnapshot[2]) + letter(doubleSnapshot[3])));
}

void Engine::sendNewGame()
{
    sendMessage(commandRecord("s"));
}

void Engine::sendResign()
{
    sendMessage(commandRecord("t"));
}

void Engine::sendHandshake(const QString &gameName, const QString &myName)
{
    GameMessage record = commandRecord("a");
    record.setGameName(toWire(gameName));
    record.setText(toWire(myName));
    sendMessage(record);
}

void Engine::sendChat(const QString &line)
{
    GameMessage record = commandRecord("c");
    record.setText(toWire(line));
    sendMessage(record);
}

// Receiving --------------------------------------------------------------------------------------

void Engine::handleMessage(const GameMessage &record)
{
    const QByteArray &command = record.command;
    if (command.isEmpty())
        return;

    // Queues a partner event and keeps the tick running to play it back.
    const auto queue = [this](const PartnerEvent &event) {
        pushEvent(event);
        eventsPending = true;
        switchTimer(true);
    };

    switch (command.at(0)) {
    case 'a': {
        gameName = record.gameName.left(GameNameCapacity);
        const QString partner = fromWire(record.text);
        view.caption = fromWire(gameName)
            + (link.initiator ? QStringLiteral(" (бели)") : QStringLiteral(" (черни)"))
            + QStringLiteral(" Играя с ") + partner + QStringLiteral("    F1 - упътване, F2 - Чат");
        partnerName = record.text;
        host().rememberPartner(partner);
        if (!link.initiator) {
            // The answer carries the initiator's game name back, so both agree on it.
            GameMessage reply = record;
            reply.setText(toWire(host().myName()));
            sendMessage(reply);
        }
        GameMode mode;
        if (modeFromGameName(gameName, mode)) {
            gameMode = mode;
            view.gameNameLabel = shortLabel(mode);
        }
        startSession();
        break;
    }
    case 'c':
        host().showPartnerLine(fromWire(record.text));
        break;
    case 'f':
    case 'n': {
        const auto left = dieAt(command, 2);
        const auto right = dieAt(command, 3);
        if (!left || !right)
            return;
        PartnerEvent event;
        event.kind = command.at(0) == 'f' ? PartnerEventKind::FirstThrow : PartnerEventKind::Throw;
        event.value1 = quint8(*left);
        event.value2 = quint8(*right);
        // A partner that finishes a double throws right after its last move, without a
        // turn hand-over: while one of its moves or throws is still being shown, the next
        // event must wait for it to end.
        const bool partnerShowing = (diceRolling && !rollIsMine) || (moveAnimating && !moveIsMine);
        if (!partnerShowing)
            readyForEvent = true;
        queue(event);
        break;
    }
    case 'm': {
        const auto from = rowFrom(command, 2);
        const auto to = rowFrom(command, 4);
        const auto die = dieAt(command, 6);
        if (!from || !to || !die)
            return;
        PartnerEvent event;
        event.kind = PartnerEventKind::Move;
        event.value1 = quint8(*from);
        event.value2 = quint8(*to);
        event.die = quint8(*die);
        queue(event);
        break;
    }
    case 'o': {
        const auto value = dieAt(command, 2);
        const auto count = digitAt(command, 3);
        if (!value || !count)
            return;
        PartnerEvent event;
        event.kind = PartnerEventKind::HandOver;
        event.value1 = quint8(*value);
        event.count = quint8(*count);
        event.leftUsed = flagAt(command, 4);
        event.rightUsed = flagAt(command, 5);
        event.leftSelected = flagAt(command, 6);
        event.rightSelected = flagAt(command, 7);
        queue(event);
        break;
    }
    case 'y': {
        PartnerEvent event;
        event.kind = PartnerEventKind::TurnPassed;
        queue(event);
        break;
    }
    case 's':
        if (newGameAwaited) {
            // This copy lost and has set up the next game already; what came before the
            // "s" is left over from the old game.
            clearEvents();
            newGameAwaited = false;
        } else if (turnState == TurnState::Won || turnState == TurnState::Lost) {
            // The old game is over here too: anything still queued from it is dropped, and
            // the end of this copy's period keeps what follows.
            clearEvents();
            newGameReceived = true;
        } else {
            // The winner ran ahead: its last moves are still to be played back here, and
            // they end the game on this copy too. The new game's events follow them.
            oldGameEvents = quint32(eventQueue.size());
            newGameReceived = true;
        }
        break;
    case 't':
        if (myResignation && turnState == TurnState::Lost && !newGameReceived) {
            // Both players resigned this game at once. The initiator's resignation stands
            // on both copies: the initiator keeps its loss, its partner wins instead.
            myResignation = false;
            if (!link.initiator) {
                turnState = TurnState::Won;
                partnerResignation = true;
                if (gameOverTick >= 1)
                    showHint(QStringLiteral("Аз победих!"));
            }
            break;
        }
        if (partnerResignation && turnState == TurnState::Won && gameOverShowing && !newGameResigned) {
            // The partner gave up this game already and has since begun the next one on its
            // copy, whose end-of-game period ended first. This game is scored, the next one
            // set up, and the tick after that takes the resignation of the next game.
            gameOverTick = std::max<quint8>(gameOverTick, 73);
            newGameResigned = true;
            switchTimer(true);
            break;
        }
        if (newGameReceived && !newGameResigned) {
            // The winner of the last game has set up the next one and gives it up at once,
            // while this copy has not finished the last game yet. That game is finished and
            // scored here first (its last moves played at once, if any are left); the tick
            // after it takes the resignation, which so counts for the new game as on the
            // partner's copy.
            if (turnState != TurnState::Won && turnState != TurnState::Lost) {
                applyAnnouncedPartnerMoves(*this, oldGameEvents);
                moveAnimating = false;
                if (checkerCount(PartnerTray) >= 15)
                    endGame(false);
            }
            if (gameOverShowing) {
                gameOverTick = std::max<quint8>(gameOverTick, 73);
                newGameResigned = true;
                switchTimer(true);
                break;
            }
        }
        takeResignation(*this);
        break;
    default:
        return;
    }
    changed();
}

// The partner event queue ----------------------------------------------------------------------

void Engine::pushEvent(const PartnerEvent &event)
{
    if (eventQueue.size() >= MaxQueuedEvents)
        return;
    eventQueue.push_back(event);
}

bool Engine::popEvent(PartnerEvent &event)
{
    if (eventQueue.empty())
        return false;
    event = eventQueue.front();
    eventQueue.pop_front();
    if (oldGameEvents > 0)
        --oldGameEvents;
    return true;
}

void Engine::clearEvents()
{
    eventQueue.clear();
    oldGameEvents = 0;
}

} // namespace tabla
