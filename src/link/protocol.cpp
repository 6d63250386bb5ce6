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
//                           minus one; then 'y' or 'n' for LeftUsed, RightUsed,
//                           LeftSelected, RightSelected before the sender's last booking.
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

QByteArray Digit(int value)
{
    return QByteArray(1, char('0' + qBound(0, value, 9)));
}

QByteArray TwoDigits(int value)
{
    return Digit(value / 10 % 10) + Digit(value % 10);
}

QByteArray Letter(bool flag)
{
    return flag ? QByteArrayLiteral("y") : QByteArrayLiteral("n");
}

// The digit at a 1-based position of the command, or nothing when there is none.
std::optional<int> DigitAt(const QByteArray &command, int position)
{
    if (position > command.size())
        return std::nullopt;
    const char c = command.at(position - 1);
    if (c < '0' || c > '9')
        return std::nullopt;
    return c - '0';
}

std::optional<int> DieAt(const QByteArray &command, int position)
{
    const auto value = DigitAt(command, position);
    if (!value || !IsValidDie(*value))
        return std::nullopt;
    return value;
}

std::optional<int> RowFrom(const QByteArray &command, int position)
{
    const auto tens = DigitAt(command, position);
    const auto ones = DigitAt(command, position + 1);
    if (!tens || !ones || !IsValidRow(*tens * 10 + *ones))
        return std::nullopt;
    return *tens * 10 + *ones;
}

// 'y' is true; any other character, and a missing one, false.
bool FlagAt(const QByteArray &command, int position)
{
    return position <= command.size() && command.at(position - 1) == 'y';
}

} // namespace

// The partner resigned: the game ends as won by the local player.
void TakeResignation(Engine &e)
{
    e.SwitchTimer(false);
    e.EventsPending = false;
    e.ReadyForEvent = false;
    e.FinishGame(true);
    e.PartnerResignation = true;
}

// Sending ---------------------------------------------------------------------------------------

void Engine::SendMessage(const TGameMessage &record)
{
    m_host->sendRecord(record);
}

namespace {
TGameMessage CommandRecord(const QByteArray &command)
{
    TGameMessage record;
    ClearMessage(record);
    record.setCommand(command);
    return record;
}
} // namespace

void Engine::SendThrow()
{
    const QByteArray letter = FirstThrowPhase ? "f" : "n";
    SendMessage(CommandRecord(letter + Digit(LeftValue) + Digit(RightValue)));
}

void Engine::SendMove()
{
    SendMessage(
        CommandRecord("m" + TwoDigits(MoveFrom) + TwoDigits(MoveTo) + Digit(SelectedValue)));
}

void Engine::SendTurnPassed()
{
    SendMessage(CommandRecord("y"));
}

void Engine::SendHandOver()
{
    SendMessage(
        CommandRecord("o" + Digit(DoubleValue) + Digit(MovesPlayed - 1) + Letter(DoubleSnapshot[0])
            + Letter(DoubleSnapshot[1]) + Letter(DoubleSnapshot[2]) + Letter(DoubleSnapshot[3])));
}

void Engine::SendNewGame()
{
    SendMessage(CommandRecord("s"));
}

void Engine::SendResign()
{
    SendMessage(CommandRecord("t"));
}

void Engine::SendHandshake(const QString &gameName, const QString &myName)
{
    TGameMessage record = CommandRecord("a");
    record.setGameName(ToWire(gameName));
    record.setText(ToWire(myName));
    SendMessage(record);
}

void Engine::SendChat(const QString &line)
{
    TGameMessage record = CommandRecord("c");
    record.setText(ToWire(line));
    SendMessage(record);
}

// Receiving --------------------------------------------------------------------------------------

void Engine::HandleMessage(const TGameMessage &record)
{
    const QByteArray &command = record.Command;
    if (command.isEmpty())
        return;

    // Queues a partner event and keeps the tick running to play it back.
    const auto queue = [this](const TRemoteEvent &event) {
        PushEvent(event);
        EventsPending = true;
        SwitchTimer(true);
    };

    switch (command.at(0)) {
    case 'a': {
        GameName = record.GameName.left(GameNameCapacity);
        const QString partner = FromWire(record.Text);
        View.Caption = FromWire(GameName)
            + (Link.Initiator ? QStringLiteral(" (бели)") : QStringLiteral(" (черни)"))
            + QStringLiteral(" Играя с ") + partner + QStringLiteral("    F1 - упътване, F2 - Чат");
        PartnerName = record.Text;
        host().rememberPartner(partner);
        if (!Link.Initiator) {
            // The answer carries the initiator's game name back, so both agree on it.
            TGameMessage reply = record;
            reply.setText(ToWire(host().myName()));
            SendMessage(reply);
        }
        TGameMode mode;
        if (ModeFromGameName(GameName, mode)) {
            GameMode = mode;
            View.GameNameLabel = ShortLabel(mode);
        }
        StartSession();
        break;
    }
    case 'c':
        host().showPartnerLine(FromWire(record.Text));
        break;
    case 'f':
    case 'n': {
        const auto left = DieAt(command, 2);
        const auto right = DieAt(command, 3);
        if (!left || !right)
            return;
        TRemoteEvent event;
        event.Kind = command.at(0) == 'f' ? evFirstThrow : evThrow;
        event.Value1 = quint8(*left);
        event.Value2 = quint8(*right);
        // A partner that finishes a double throws right after its last move, without a
        // turn hand-over: while one of its moves or throws is still being shown, the next
        // event must wait for it to end.
        const bool partnerShowing = (DiceRolling && !RollIsMine) || (MoveAnimating && !MoveIsMine);
        if (!partnerShowing)
            ReadyForEvent = true;
        queue(event);
        break;
    }
    case 'm': {
        const auto from = RowFrom(command, 2);
        const auto to = RowFrom(command, 4);
        const auto die = DieAt(command, 6);
        if (!from || !to || !die)
            return;
        TRemoteEvent event;
        event.Kind = evMove;
        event.Value1 = quint8(*from);
        event.Value2 = quint8(*to);
        event.Die = quint8(*die);
        queue(event);
        break;
    }
    case 'o': {
        const auto value = DieAt(command, 2);
        const auto count = DigitAt(command, 3);
        if (!value || !count)
            return;
        TRemoteEvent event;
        event.Kind = evHandOver;
        event.Value1 = quint8(*value);
        event.Count = quint8(*count);
        event.LeftUsed = FlagAt(command, 4);
        event.RightUsed = FlagAt(command, 5);
        event.LeftSelected = FlagAt(command, 6);
        event.RightSelected = FlagAt(command, 7);
        queue(event);
        break;
    }
    case 'y': {
        TRemoteEvent event;
        event.Kind = evTurnPassed;
        queue(event);
        break;
    }
    case 's':
        if (NewGameAwaited) {
            // This copy lost and has set up the next game already; what came before the
            // "s" is left over from the old game.
            ClearEvents();
            NewGameAwaited = false;
        } else if (TurnState == tsWon || TurnState == tsLost) {
            // The old game is over here too: anything still queued from it is dropped, and
            // the end of this copy's period keeps what follows.
            ClearEvents();
            NewGameReceived = true;
        } else {
            // The winner ran ahead: its last moves are still to be played back here, and
            // they end the game on this copy too. The new game's events follow them.
            OldGameEvents = quint32(EventQueue.size());
            NewGameReceived = true;
        }
        break;
    case 't':
        if (MyResignation && TurnState == tsLost && !NewGameReceived) {
            // Both players resigned this game at once. The initiator's resignation stands
            // on both copies: the initiator keeps its loss, its partner wins instead.
            MyResignation = false;
            if (!Link.Initiator) {
                TurnState = tsWon;
                PartnerResignation = true;
                if (GameOverTick >= 1)
                    ShowHint(QStringLiteral("Аз победих!"));
            }
            break;
        }
        if (PartnerResignation && TurnState == tsWon && GameOverShowing && !NewGameResigned) {
            // The partner gave up this game already and has since begun the next one on its
            // copy, whose end-of-game period ended first. This game is scored, the next one
            // set up, and the tick after that takes the resignation of the next game.
            GameOverTick = std::max<quint8>(GameOverTick, 73);
            NewGameResigned = true;
            SwitchTimer(true);
            break;
        }
        if (NewGameReceived && !NewGameResigned) {
            // The winner of the last game has set up the next one and gives it up at once,
            // while this copy has not finished the last game yet. That game is finished and
            // scored here first (its last moves played at once, if any are left); the tick
            // after it takes the resignation, which so counts for the new game as on the
            // partner's copy.
            if (TurnState != tsWon && TurnState != tsLost) {
                ApplyAnnouncedPartnerMoves(*this, OldGameEvents);
                MoveAnimating = false;
                if (CheckerCount(PartnerTray) >= 15)
                    EndGame(false);
            }
            if (GameOverShowing) {
                GameOverTick = std::max<quint8>(GameOverTick, 73);
                NewGameResigned = true;
                SwitchTimer(true);
                break;
            }
        }
        TakeResignation(*this);
        break;
    default:
        return;
    }
    changed();
}

// The partner event queue ----------------------------------------------------------------------

void Engine::PushEvent(const TRemoteEvent &event)
{
    if (EventQueue.size() >= MaxQueuedEvents)
        return;
    EventQueue.push_back(event);
}

bool Engine::PopEvent(TRemoteEvent &event)
{
    if (EventQueue.empty())
        return false;
    event = EventQueue.front();
    EventQueue.pop_front();
    if (OldGameEvents > 0)
        --OldGameEvents;
    return true;
}

void Engine::ClearEvents()
{
    EventQueue.clear();
    OldGameEvents = 0;
}

} // namespace tabla
