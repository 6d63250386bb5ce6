// The game protocol's records as values: what a received record says, checked where it
// enters, and the records this copy sends.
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
// A record whose letter is not one of these is ignored, so later versions can add letters.
// A digit position without a digit, a row outside 1..28 or a die outside 1..6 rejects the
// whole record.
#pragma once

#include "model/position.h"
#include "record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <variant>

namespace tabla {

// The games a session can be agreed on, in the order of the control window's list: the name
// (the agreed game name on the wire is one of them, in Windows-1251), the mode of the first
// game, and for a mixed series the last mode it runs through before it starts again from
// Tabla (Tabla, Gulbara, Tapa, and Chelebi in the series with it); a single game keeps its
// mode (no last mode).
struct GameKind
{
    QString name;
    model::GameMode firstMode = model::GameMode::Tabla;
    std::optional<model::GameMode> seriesLast;
};
extern const std::array<GameKind, 6> Games;
// The names of Games, in the same order.
extern const std::array<QString, 6> GameNames;
// The game of an agreed game name, compared whole and case-sensitively as Windows-1251
// bytes; nothing when the name is none of the six.
const GameKind *gameNamed(const QByteArray &gameName);
// The short label of a mode: "Табла", "Гюлбаара", "Тапа", "Челеби".
QString shortLabel(model::GameMode mode);

namespace protocol {

struct Handshake
{
    QByteArray gameName; // raw Windows-1251, at most 30 bytes
    QByteArray name;
};
struct Chat
{
    QByteArray text;
};
struct Throw
{
    bool opening = false; // "f" rather than "n"
    int left = 0; // the larger die
    int right = 0;
};
struct Move
{
    int from = 0; // the sender's own row numbers, 1..28
    int to = 0;
    int die = 0;
};
struct HandOver
{
    int value = 0; // the double being played, 1..6
    int count = 0; // moves already played minus one, 0..9
    bool leftUsed = false;
    bool rightUsed = false;
    bool leftSelected = false;
    bool rightSelected = false;
    bool operator==(const HandOver &) const = default;
};
struct TurnPassed
{ };
struct NewGame
{ };
struct Resign
{ };

using RecordValue
    = std::variant<Handshake, Chat, Throw, Move, HandOver, TurnPassed, NewGame, Resign>;

// What a received record says; nothing for an unknown letter or a malformed record.
std::optional<RecordValue> parse(const Record &message);

// The records this copy sends. A value outside a digit's range is clamped to 0..9, as the
// wire has one digit for it.
Record throwRecord(bool opening, int left, int right);
Record moveRecord(int from, int to, int die);
Record turnPassedRecord();
Record handOverRecord(const HandOver &handOver);
Record newGameRecord();
Record resignRecord();
Record handshakeRecord(const QString &gameName, const QString &name);
// One chat record; its Text keeps the first 255 characters of the line.
Record chatRecord(const QString &line);
// A chat line as the partner will read it: made wire-safe and, when longer than one record's
// Text, cut into pieces that each fit one, after a blank where one lies in the second half
// of the piece. Nothing is dropped; an empty line is one empty piece.
QStringList chatPieces(const QString &line);

} // namespace protocol
} // namespace tabla
