// Reading and writing the game protocol's records (grammar in records.h).
#include "records.h"

namespace tabla {

using model::GameMode;

// Translates between raw records and checked protocol values, and holds the table of playable
// games. On the way in, parse picks a case by the command's first byte and reads operands at fixed
// 1-based positions through digitAt and its range-checking wrappers; one bad operand rejects the
// record. On the way out, the builders join digits and letters in that same order and hand them to
// commandRecord. The two directions share no layout table, so a changed position must be changed
// in both.
const std::array<GameKind, 6> Games = { {
    { QStringLiteral("Смесена табла без челеби"), GameMode::Tabla, GameMode::Tapa },
    { QStringLiteral("Смесена табла с челеби"), GameMode::Tabla, GameMode::Chelebi },
    { QStringLiteral("Обикновенна табла"), GameMode::Tabla, std::nullopt },
    { QStringLiteral("Гюлбаара"), GameMode::Gulbara, std::nullopt },
    { QStringLiteral("Тапа"), GameMode::Tapa, std::nullopt },
    { QStringLiteral("Челеби"), GameMode::Chelebi, std::nullopt },
} };

// Must stay below Games: objects of one source file are initialised in order of definition, and
// this copies names that have to exist already.
const std::array<QString, 6> GameNames = [] {
    std::array<QString, 6> names;
    for (size_t i = 0; i < Games.size(); ++i)
        names[i] = Games[i].name;
    return names;
}();

// Both sides are compared as wire bytes, so the received name is never decoded. The pointer leads
// into the static table; callers do not own it.
const GameKind *gameNamed(const QByteArray &gameName)
{
    for (const GameKind &game : Games) {
        if (gameName == toWire(game.name))
            return &game;
    }
    return nullptr;
}

QString shortLabel(GameMode mode)
{
    switch (mode) {
    case GameMode::Tabla:
        return QStringLiteral("Табла");
    case GameMode::Gulbara:
        return QStringLiteral("Гюлбаара");
    case GameMode::Tapa:
        return QStringLiteral("Тапа");
    case GameMode::Chelebi:
        return QStringLiteral("Челеби");
    }
    // Reached only by a value outside the four modes; with no default case, a compiler can warn
    // when a new mode is not handled.
    return QStringLiteral("Табла");
}

namespace protocol {

namespace {

constexpr int RowCount = 28;

// Always exactly one byte, so later operands keep their positions: 12 gives "9", -3 gives "0".
QByteArray digit(int value)
{
    return QByteArray(1, char('0' + qBound(0, value, 9)));
}

QByteArray twoDigits(int value)
{
    return digit(value / 10 % 10) + digit(value % 10);
}

QByteArray flagLetter(bool flag)
{
    return flag ? QByteArrayLiteral("y") : QByteArrayLiteral("n");
}

// The digit at a 1-based position of the command, or nothing when there is none.
std::optional<int> digitAt(const QByteArray &command, int position)
{
    // Positions start at 1, where the letter stands; a position of 0 would index before the first
    // byte.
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
    if (!value || *value < 1 || *value > 6)
        return std::nullopt;
    return value;
}

// Both digits are required: "03" is row 3, while "00", "29" and a lone "3" at the end give
// nothing.
std::optional<int> rowAt(const QByteArray &command, int position)
{
    const auto tens = digitAt(command, position);
    const auto ones = digitAt(command, position + 1);
    if (!tens || !ones)
        return std::nullopt;
    const int row = *tens * 10 + *ones;
    if (row < 1 || row > RowCount)
        return std::nullopt;
    return row;
}

// 'y' is true; any other character, and a missing one, false.
bool flagAt(const QByteArray &command, int position)
{
    return position <= command.size() && command.at(position - 1) == 'y';
}

Record commandRecord(const QByteArray &command)
{
    Record record;
    clearRecord(record);
    record.setCommand(command);
    return record;
}

} // namespace

// Bytes after the last operand are not looked at, so "n52x" reads like "n52".
std::optional<RecordValue> parse(const Record &message)
{
    const QByteArray &command = message.command;
    if (command.isEmpty())
        return std::nullopt;
    switch (command.at(0)) {
    case 'a':
        return Handshake { message.gameName.left(GameNameCapacity), message.text };
    case 'c':
        return Chat { message.text };
    case 'f':
    case 'n': {
        const auto left = dieAt(command, 2);
        const auto right = dieAt(command, 3);
        if (!left || !right)
            return std::nullopt;
        // Both letters share the operand checks and differ only in the opening flag. The order of
        // the two dice is not checked.
        return Throw { command.at(0) == 'f', *left, *right };
    }
    case 'm': {
        // In "m24186", positions 2-3 give row 24, 4-5 row 18 and 6 die 6.
        const auto from = rowAt(command, 2);
        const auto to = rowAt(command, 4);
        const auto die = dieAt(command, 6);
        if (!from || !to || !die)
            return std::nullopt;
        return Move { *from, *to, *die };
    }
    case 'o': {
        const auto value = dieAt(command, 2);
        // Read with digitAt rather than dieAt because 0 is a valid count. Flags cannot fail: "o41"
        // is accepted with all four false.
        const auto count = digitAt(command, 3);
        if (!value || !count)
            return std::nullopt;
        return HandOver { *value, *count, flagAt(command, 4), flagAt(command, 5),
            flagAt(command, 6), flagAt(command, 7) };
    }
    case 'y':
        return TurnPassed {};
    case 's':
        return NewGame {};
    case 't':
        return Resign {};
    default:
        return std::nullopt;
    }
}

Record throwRecord(bool opening, int left, int right)
{
    const QByteArray letter = opening ? "f" : "n";
    return commandRecord(letter + digit(left) + digit(right));
}

Record moveRecord(int from, int to, int die)
{
    return commandRecord("m" + twoDigits(from) + twoDigits(to) + digit(die));
}

Record turnPassedRecord()
{
    return commandRecord("y");
}

Record handOverRecord(const HandOver &h)
{
    // The flags must keep this order, since parse finds them by position 4 to 7 alone.
    return commandRecord("o" + digit(h.value) + digit(h.count) + flagLetter(h.leftUsed)
        + flagLetter(h.rightUsed) + flagLetter(h.leftSelected) + flagLetter(h.rightSelected));
}

Record newGameRecord()
{
    return commandRecord("s");
}

Record resignRecord()
{
    return commandRecord("t");
}

Record handshakeRecord(const QString &gameName, const QString &name)
{
    Record record = commandRecord("a");
    record.setGameName(toWire(gameName));
    record.setText(toWire(name));
    return record;
}

Record chatRecord(const QString &line)
{
    Record record = commandRecord("c");
    record.setText(toWire(line));
    return record;
}

QStringList chatPieces(const QString &line)
{
    // One character of the wire-safe text is one byte on the wire.
    const QString safe = wireSafe(line);
    QStringList pieces;
    qsizetype start = 0;
    // A rest of exactly 255 characters is not cut; it leaves the loop and becomes the last piece.
    while (safe.size() - start > TextCapacity) {
        qsizetype length = TextCapacity;
        const qsizetype blank = safe.lastIndexOf(u' ', start + TextCapacity - 1);
        // Also refuses -1 and a blank that lies before this piece. From start 0, a blank at 200
        // gives a piece of 201 characters that keeps the blank; one at 100 is below 127, so the
        // cut falls at 255.
        if (blank >= start + TextCapacity / 2)
            length = blank + 1 - start;
        pieces << safe.mid(start, length);
        start += length;
    }
    pieces << safe.mid(start);
    return pieces;
}

} // namespace protocol
} // namespace tabla
