// The game's records: what parse() makes of a received command, the exact bytes each
// builder sends, and build -> parse round trips. Expected values are written out by hand
// from the command grammar; Windows-1251 bytes from the code page's table.
#include "protocol/records.h"

#include <QTest>
#include <algorithm>

using namespace tabla;
using namespace tabla::protocol;

// Makes Record storable in a QVariant, which the senders() table needs for its column of built
// records and QFETCH needs to take them out again. It stands outside the anonymous namespace
// because the macro specialises a Qt template and has to be used at global scope, before the first
// use of the type there.
Q_DECLARE_METATYPE(tabla::Record)

namespace {

// Fills a record field by field without going through the builders, so the parse table can hold
// commands no builder would write, such as "n5 2" or an empty one. The bytes are stored as given,
// with no conversion or cutting.
Record Msg(const QByteArray &gameName, const QByteArray &command, const QByteArray &text)
{
    Record m;
    m.gameName = gameName;
    m.command = command;
    m.text = text;
    return m;
}

// Writes a flag as the letter the hand-over command uses. An int argument converts to bool first,
// so a masked bit such as flags & 8 gives "y" for 8 just as it would for 1.
QByteArray Flag(bool flag)
{
    return flag ? "y" : "n";
}

// One line per record, so that a table row states the whole expected result and a
// failure shows it: "none", "throw n 5 2", "move 24 18 6", "hand-over 4 1 ynny",
// "handshake|<game name>|<name>", "chat|<text>", "turn passed", "new game", "resign".
QByteArray Describe(const std::optional<RecordValue> &record)
{
    // Has to come first: the lines below dereference the optional, which is undefined when parse()
    // returned nothing.
    if (!record)
        return "none";
    // A QByteArray rather than a plain character, so that the + chains below join bytes instead of
    // adding numbers or pointers.
    const QByteArray n = " ";
    // get_if returns null when the variant holds another alternative, so at most one of these
    // branches is taken and their order does not matter.
    if (const auto *h = std::get_if<Handshake>(&*record))
        return "handshake|" + h->gameName + "|" + h->name;
    if (const auto *c = std::get_if<Chat>(&*record))
        return "chat|" + c->text;
    if (const auto *t = std::get_if<Throw>(&*record)) {
        // The explicit QByteArray is needed because "throw " followed by + and another string
        // literal would add two pointers. The parentheses keep the ?: from swallowing the rest of
        // the chain. A Throw with opening set and dice 6 and 4 gives "throw f 6 4".
        return QByteArray("throw ") + (t->opening ? "f" : "n") + n + QByteArray::number(t->left) + n
            + QByteArray::number(t->right);
    }
    if (const auto *m = std::get_if<Move>(&*record)) {
        return "move " + QByteArray::number(m->from) + n + QByteArray::number(m->to) + n
            + QByteArray::number(m->die);
    }
    // The four flags are joined without blanks in the order of the command, so "o41ynny" is
    // described as "hand-over 4 1 ynny" and the two can be compared by eye.
    if (const auto *o = std::get_if<HandOver>(&*record)) {
        return "hand-over " + QByteArray::number(o->value) + n + QByteArray::number(o->count) + n
            + Flag(o->leftUsed) + Flag(o->rightUsed) + Flag(o->leftSelected)
            + Flag(o->rightSelected);
    }
    if (std::holds_alternative<TurnPassed>(*record))
        return "turn passed";
    if (std::holds_alternative<NewGame>(*record))
        return "new game";
    if (std::holds_alternative<Resign>(*record))
        return "resign";
    // Reached only if the variant gains an alternative that has no branch above. No table row
    // expects this text, so such a record fails its test instead of passing as something else.
    return "unlisted alternative";
}

} // namespace

// Qt Test finds the tests through the meta-object: it runs each private slot in order of
// declaration, and a slot named like a test with _data added is not run as a test but fills that
// test's table first. A new table therefore has to keep the name pair, and a new test has to be a
// private slot.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void parseRecord_data();
    void parseRecord();
    void senders_data();
    void senders();

    void throwsRoundTrip();
    void movesRoundTrip();
    void handOversRoundTrip();
    void gameNamesRoundTrip();
    void chatRoundTrip();
    void recordsSurviveTheWire();

    void textsWindows1251Lacks_data();
    void textsWindows1251Lacks();
    void longChatLinesGoInPieces_data();
    void longChatLinesGoInPieces();
};

// One row per received command. The values after newRow() fill the columns by position, so each
// row must give game name, command, text and expected description in that order. Three of the four
// are QByteArray inputs and the fourth is one too, so a swapped pair compiles and only shows as a
// failure.
void TestRecords::parseRecord_data()
{
    QTest::addColumn<QByteArray>("gameName");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");

    // Handshake: both fields taken as raw bytes, whatever follows the letter.
    QTest::newRow("handshake") << QByteArray("Tapa") << QByteArray("a") << QByteArray("Ivan")
                               << QByteArray("handshake|Tapa|Ivan");
    // The fields hold "Тапа" and "Иван" as single bytes and come out unchanged: parse() does not
    // decode, and turning them into text is left to fromWire().
    QTest::newRow("handshake in Windows-1251")
        << QByteArray("\xD2\xE0\xEF\xE0") << QByteArray("a") << QByteArray("\xC8\xE2\xE0\xED")
        << QByteArray("handshake|\xD2\xE0\xEF\xE0|\xC8\xE2\xE0\xED");
    // Empty fields do not make a handshake invalid; the two bars with nothing between them show a
    // record with both names empty. A null and an empty QByteArray compare equal, so the
    // default-constructed values are enough here.
    QTest::newRow("handshake with empty fields")
        << QByteArray() << QByteArray("a") << QByteArray() << QByteArray("handshake||");
    QTest::newRow("handshake with trailing bytes")
        << QByteArray("G") << QByteArray("a52") << QByteArray("N") << QByteArray("handshake|G|N");
    // The record is filled by hand, so no builder has shortened the name. The limit must therefore
    // hold in parse() too: of 40 bytes the first 30 remain, and the record is still accepted.
    QTest::newRow("handshake game name longer than 30 kept to 30")
        << QByteArray(40, 'g') << QByteArray("a") << QByteArray("N")
        << QByteArray("handshake|" + QByteArray(30, 'g') + "|N");

    // Chat: the text, the game name ignored.
    QTest::newRow("chat") << QByteArray() << QByteArray("c") << QByteArray("hello there")
                          << QByteArray("chat|hello there");
    // The game name field means something only in a handshake; a value left in it must neither
    // reach the chat text nor cause a refusal.
    QTest::newRow("chat ignores the game name")
        << QByteArray("Tapa") << QByteArray("c") << QByteArray("hi") << QByteArray("chat|hi");
    QTest::newRow("empty chat line")
        << QByteArray() << QByteArray("c") << QByteArray() << QByteArray("chat|");
    QTest::newRow("chat with trailing bytes")
        << QByteArray() << QByteArray("cxyz") << QByteArray("t") << QByteArray("chat|t");

    // Throws.
    QTest::newRow("throw") << QByteArray() << QByteArray("n52") << QByteArray()
                           << QByteArray("throw n 5 2");
    QTest::newRow("opening throw")
        << QByteArray() << QByteArray("f52") << QByteArray() << QByteArray("throw f 5 2");
    QTest::newRow("throw of ones")
        << QByteArray() << QByteArray("n11") << QByteArray() << QByteArray("throw n 1 1");
    QTest::newRow("opening throw of sixes")
        << QByteArray() << QByteArray("f66") << QByteArray() << QByteArray("throw f 6 6");
    // The dice are read from fixed places, the first and second byte after the letter. In "n523"
    // these are 5 and 2, and the 3 is left over.
    QTest::newRow("throw with trailing bytes")
        << QByteArray() << QByteArray("n523") << QByteArray() << QByteArray("throw n 5 2");
    QTest::newRow("throw ignores game name and text")
        << QByteArray("x") << QByteArray("n34") << QByteArray("y") << QByteArray("throw n 3 4");
    QTest::newRow("throw without dice")
        << QByteArray() << QByteArray("n") << QByteArray() << QByteArray("none");
    // The length has to be checked before the second die is read: "f5" ends where that die should
    // be.
    QTest::newRow("throw missing its right die")
        << QByteArray() << QByteArray("f5") << QByteArray() << QByteArray("none");
    QTest::newRow("throw left die 0")
        << QByteArray() << QByteArray("n05") << QByteArray() << QByteArray("none");
    QTest::newRow("throw right die 0")
        << QByteArray() << QByteArray("n50") << QByteArray() << QByteArray("none");
    // The upper bound of a die. 7 is a valid digit, so this refusal comes from the range check
    // 1..6 and not from the digit check.
    QTest::newRow("throw left die 7")
        << QByteArray() << QByteArray("n75") << QByteArray() << QByteArray("none");
    QTest::newRow("opening throw right die 7")
        << QByteArray() << QByteArray("f57") << QByteArray() << QByteArray("none");
    // Blanks are not skipped. The right die is the byte straight after the 5, which is the space,
    // so the 2 behind it is not taken in its place.
    QTest::newRow("throw with a space for a die")
        << QByteArray() << QByteArray("n5 2") << QByteArray() << QByteArray("none");
    QTest::newRow("throw with a letter for a die")
        << QByteArray() << QByteArray("nx2") << QByteArray() << QByteArray("none");

    // Moves.
    QTest::newRow("move") << QByteArray() << QByteArray("m24186") << QByteArray()
                          << QByteArray("move 24 18 6");
    // A move has fixed places: two digits for the row left, two for the row reached, one for the
    // die. "m03285" splits into 03, 28 and 5, and the leading zero is part of the width, not of
    // the value.
    QTest::newRow("bearing off to the tray")
        << QByteArray() << QByteArray("m03285") << QByteArray() << QByteArray("move 3 28 5");
    QTest::newRow("entering from the bar")
        << QByteArray() << QByteArray("m27232") << QByteArray() << QByteArray("move 27 23 2");
    // Both ends of the row range, 1 and 28, are accepted. Each number is checked alone: 28 to 1
    // with a die of 1 makes no sense as a distance, yet it parses, so whoever uses the Move has to
    // judge whether it is legal.
    QTest::newRow("rows 28 and 1 are in range")
        << QByteArray() << QByteArray("m28011") << QByteArray() << QByteArray("move 28 1 1");
    QTest::newRow("move with trailing bytes")
        << QByteArray() << QByteArray("m241869 x") << QByteArray() << QByteArray("move 24 18 6");
    // Row 0 can be written in two digits but lies below the range. The next row covers the same
    // bound for the second number, since each is checked separately.
    QTest::newRow("move from row 00")
        << QByteArray() << QByteArray("m00186") << QByteArray() << QByteArray("none");
    QTest::newRow("move to row 00")
        << QByteArray() << QByteArray("m24006") << QByteArray() << QByteArray("none");
    QTest::newRow("move from row 29")
        << QByteArray() << QByteArray("m29186") << QByteArray() << QByteArray("none");
    QTest::newRow("move to row 29")
        << QByteArray() << QByteArray("m24296") << QByteArray() << QByteArray("none");
    QTest::newRow("move to row 99")
        << QByteArray() << QByteArray("m24996") << QByteArray() << QByteArray("none");
    QTest::newRow("move with die 0")
        << QByteArray() << QByteArray("m24180") << QByteArray() << QByteArray("none");
    QTest::newRow("move with die 7")
        << QByteArray() << QByteArray("m24187") << QByteArray() << QByteArray("none");
    // Five bytes hold both rows, 24 and 18, but the die's place is past the end. A partial move is
    // dropped as a whole rather than returned with a default die.
    QTest::newRow("move missing its die")
        << QByteArray() << QByteArray("m2418") << QByteArray() << QByteArray("none");
    QTest::newRow("move missing a row digit")
        << QByteArray() << QByteArray("m241") << QByteArray() << QByteArray("none");
    QTest::newRow("move letter alone")
        << QByteArray() << QByteArray("m") << QByteArray() << QByteArray("none");
    // The length is right, six bytes, but the second digit of the first row is a blank.
    // Single-digit rows must be padded with a zero in front, as the builder does.
    QTest::newRow("move with one-digit rows")
        << QByteArray() << QByteArray("m3 286") << QByteArray() << QByteArray("none");
    QTest::newRow("move with a letter in a row")
        << QByteArray() << QByteArray("m2a186") << QByteArray() << QByteArray("none");

    // Hand-over: 'y' sets a flag; 'n', any other byte and a missing one leave it clear.
    QTest::newRow("hand-over") << QByteArray() << QByteArray("o41ynny") << QByteArray()
                               << QByteArray("hand-over 4 1 ynny");
    QTest::newRow("hand-over all flags clear") << QByteArray() << QByteArray("o60nnnn")
                                               << QByteArray() << QByteArray("hand-over 6 0 nnnn");
    // The count may be any digit, 0 to 9, unlike the value before it, which is held to 1..6 like a
    // die.
    QTest::newRow("hand-over all flags set, count 9")
        << QByteArray() << QByteArray("o19yyyy") << QByteArray()
        << QByteArray("hand-over 1 9 yyyy");
    // An alternating pattern, so that reading the flags in reverse would give "ynyn" and fail,
    // where "ynny" reads the same both ways.
    QTest::newRow("hand-over flags in their order")
        << QByteArray() << QByteArray("o32nyny") << QByteArray()
        << QByteArray("hand-over 3 2 nyny");
    // Only a lower-case 'y' counts. The flag bytes here are 'Y', '1', a blank and 'y', so the
    // first three stay clear and the last is set.
    QTest::newRow("hand-over other flag bytes are clear")
        << QByteArray() << QByteArray("o41Y1 y") << QByteArray()
        << QByteArray("hand-over 4 1 nnny");
    QTest::newRow("hand-over without flags")
        << QByteArray() << QByteArray("o41") << QByteArray() << QByteArray("hand-over 4 1 nnnn");
    // Flags are optional from the end: those present are read by position and the absent ones are
    // clear. Value and count, in contrast, are required.
    QTest::newRow("hand-over with two flags")
        << QByteArray() << QByteArray("o41yy") << QByteArray() << QByteArray("hand-over 4 1 yynn");
    QTest::newRow("hand-over with trailing bytes")
        << QByteArray() << QByteArray("o41ynnyyyy") << QByteArray()
        << QByteArray("hand-over 4 1 ynny");
    QTest::newRow("hand-over of 0")
        << QByteArray() << QByteArray("o01ynny") << QByteArray() << QByteArray("none");
    QTest::newRow("hand-over of 7")
        << QByteArray() << QByteArray("o71ynny") << QByteArray() << QByteArray("none");
    QTest::newRow("hand-over missing its count")
        << QByteArray() << QByteArray("o4") << QByteArray() << QByteArray("none");
    // The count's place holds 'y', so the record is refused. The flags are not shifted forward to
    // make up for a missing count.
    QTest::newRow("hand-over with a flag for its count")
        << QByteArray() << QByteArray("o4ynnyn") << QByteArray() << QByteArray("none");
    QTest::newRow("hand-over letter alone")
        << QByteArray() << QByteArray("o") << QByteArray() << QByteArray("none");

    // The records without values, also with trailing bytes.
    QTest::newRow("turn passed") << QByteArray() << QByteArray("y") << QByteArray()
                                 << QByteArray("turn passed");
    // The first byte alone selects the kind of record. A leading 'y' means a passed turn, although
    // the same letter further along a hand-over is a flag.
    QTest::newRow("turn passed with trailing bytes")
        << QByteArray() << QByteArray("yes") << QByteArray() << QByteArray("turn passed");
    QTest::newRow("new game") << QByteArray() << QByteArray("s") << QByteArray()
                              << QByteArray("new game");
    QTest::newRow("new game with trailing bytes")
        << QByteArray() << QByteArray("s52") << QByteArray() << QByteArray("new game");
    QTest::newRow("resign") << QByteArray() << QByteArray("t") << QByteArray()
                            << QByteArray("resign");
    QTest::newRow("resign with trailing bytes")
        << QByteArray() << QByteArray("t!") << QByteArray() << QByteArray("resign");

    // Unknown letters and no letter at all are ignored.
    QTest::newRow("unknown letter")
        << QByteArray() << QByteArray("x") << QByteArray() << QByteArray("none");
    QTest::newRow("unknown letter b")
        << QByteArray() << QByteArray("b12") << QByteArray() << QByteArray("none");
    // Letters are matched by exact case. The three capital rows keep a case-insensitive lookup
    // from slipping in.
    QTest::newRow("capital N is not a throw")
        << QByteArray() << QByteArray("N52") << QByteArray() << QByteArray("none");
    QTest::newRow("capital Y is not a turn passed")
        << QByteArray() << QByteArray("Y") << QByteArray() << QByteArray("none");
    QTest::newRow("capital M is not a move")
        << QByteArray() << QByteArray("M24186") << QByteArray() << QByteArray("none");
    QTest::newRow("digit first") << QByteArray() << QByteArray("52") << QByteArray()
                                 << QByteArray("none");
    QTest::newRow("leading space")
        << QByteArray() << QByteArray(" y") << QByteArray() << QByteArray("none");
    // Where char is signed this byte is negative, so a lookup indexed by the letter would go wrong
    // here; it must simply match no record.
    QTest::newRow("high byte first")
        << QByteArray() << QByteArray("\xE0") << QByteArray() << QByteArray("none");
    // There is no first letter to look at, so emptiness has to be tested before the letter is
    // read.
    QTest::newRow("empty command")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray("none");
    QTest::newRow("empty command with game name and text")
        << QByteArray("Tapa") << QByteArray() << QByteArray("Ivan") << QByteArray("none");
}

void TestRecords::parseRecord()
{
    QFETCH(QByteArray, gameName);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    // Comparing descriptions covers the kind of record, its values and the "none" case in one
    // step, so no row needs to know the type parse() should return.
    QCOMPARE(Describe(parse(Msg(gameName, command, text))), expected);
}

// Each row holds an already built record and the three fields it must consist of. The builders run
// while the table is filled, so a crash in one shows up before any row of senders() is run.
void TestRecords::senders_data()
{
    QTest::addColumn<Record>("built");
    QTest::addColumn<QByteArray>("gameName");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("throw") << throwRecord(false, 5, 2) << QByteArray() << QByteArray("n52")
                           << QByteArray();
    QTest::newRow("opening throw")
        << throwRecord(true, 6, 4) << QByteArray() << QByteArray("f64") << QByteArray();
    // One digit per die: a value outside 0..9 is written as the nearest digit, and a 7 or 8
    // as itself.
    QTest::newRow("throw dice clamped to a digit")
        << throwRecord(false, 10, -1) << QByteArray() << QByteArray("n90") << QByteArray();
    // The builder keeps the width of the command, not the rules of the game. "f70" is sent as
    // asked, though parse() on the other side gives "none" for a die of 0 or 7.
    QTest::newRow("opening throw dice 7 and 0 written as they are")
        << throwRecord(true, 7, 0) << QByteArray() << QByteArray("f70") << QByteArray();

    QTest::newRow("move") << moveRecord(24, 18, 6) << QByteArray() << QByteArray("m24186")
                          << QByteArray();
    QTest::newRow("move rows written with two digits")
        << moveRecord(3, 28, 5) << QByteArray() << QByteArray("m03285") << QByteArray();
    QTest::newRow("move from the bar")
        << moveRecord(27, 23, 2) << QByteArray() << QByteArray("m27232") << QByteArray();
    QTest::newRow("move between rows 1")
        << moveRecord(1, 1, 1) << QByteArray() << QByteArray("m01011") << QByteArray();
    // Clamping keeps the die to one digit, so a 12 cannot lengthen the command. Without it
    // "m241812" would arrive as a move with die 1 and look valid.
    QTest::newRow("move die 12 clamped to 9")
        << moveRecord(24, 18, 12) << QByteArray() << QByteArray("m24189") << QByteArray();
    QTest::newRow("move die -3 clamped to 0")
        << moveRecord(24, 18, -3) << QByteArray() << QByteArray("m24180") << QByteArray();
    // A minus sign would shift the later digits, so a negative row becomes 00. The command reads
    // 00, 00, 1, and parse() refuses it because row 0 is out of range.
    QTest::newRow("move negative row written as 00")
        << moveRecord(-7, 0, 1) << QByteArray() << QByteArray("m00001") << QByteArray();

    QTest::newRow("turn passed") << turnPassedRecord() << QByteArray() << QByteArray("y")
                                 << QByteArray();
    QTest::newRow("new game") << newGameRecord() << QByteArray() << QByteArray("s") << QByteArray();
    QTest::newRow("resign") << resignRecord() << QByteArray() << QByteArray("t") << QByteArray();

    // Flags in the order leftUsed, rightUsed, leftSelected, rightSelected.
    QTest::newRow("hand-over") << handOverRecord(HandOver { 4, 1, true, false, false, true })
                               << QByteArray() << QByteArray("o41ynny") << QByteArray();
    QTest::newRow("hand-over no flags")
        << handOverRecord(HandOver { 6, 0, false, false, false, false }) << QByteArray()
        << QByteArray("o60nnnn") << QByteArray();
    QTest::newRow("hand-over all flags")
        << handOverRecord(HandOver { 1, 9, true, true, true, true }) << QByteArray()
        << QByteArray("o19yyyy") << QByteArray();
    // This row and the next three set one flag each. If two flags were swapped in the builder, the
    // symmetrical "ynny" above could hide it, but one of these would fail.
    QTest::newRow("hand-over leftUsed")
        << handOverRecord(HandOver { 2, 3, true, false, false, false }) << QByteArray()
        << QByteArray("o23ynnn") << QByteArray();
    QTest::newRow("hand-over rightUsed")
        << handOverRecord(HandOver { 2, 3, false, true, false, false }) << QByteArray()
        << QByteArray("o23nynn") << QByteArray();
    QTest::newRow("hand-over leftSelected")
        << handOverRecord(HandOver { 2, 3, false, false, true, false }) << QByteArray()
        << QByteArray("o23nnyn") << QByteArray();
    QTest::newRow("hand-over rightSelected")
        << handOverRecord(HandOver { 2, 3, false, false, false, true }) << QByteArray()
        << QByteArray("o23nnny") << QByteArray();
    // Value and count are clamped separately, 12 to 9 and -1 to 0, so the flags still begin at the
    // fourth byte.
    QTest::newRow("hand-over value and count clamped to a digit")
        << handOverRecord(HandOver { 12, -1, false, false, false, false }) << QByteArray()
        << QByteArray("o90nnnn") << QByteArray();
    QTest::newRow("hand-over value 0, count 10 clamped")
        << handOverRecord(HandOver { 0, 10, false, false, false, false }) << QByteArray()
        << QByteArray("o09nnnn") << QByteArray();

    // Handshake and chat: texts in Windows-1251, one byte per Cyrillic letter, cut at the
    // field's capacity.
    QTest::newRow("handshake") << handshakeRecord(QStringLiteral("Tapa"), QStringLiteral("Ivan"))
                               << QByteArray("Tapa") << QByteArray("a") << QByteArray("Ivan");
    QTest::newRow("handshake in Windows-1251")
        << handshakeRecord(QStringLiteral("Тапа"), QStringLiteral("Иван"))
        << QByteArray("\xD2\xE0\xEF\xE0") << QByteArray("a") << QByteArray("\xC8\xE2\xE0\xED");
    // Most Cyrillic letters lie in one run from 0xC0 to 0xFF, but ё sits apart at 0xB8. A
    // conversion by a fixed offset alone would get the second letter of this name wrong.
    QTest::newRow("handshake Gulbara, name with ё")
        << handshakeRecord(QStringLiteral("Гюлбаара"), QStringLiteral("Пётр"))
        << QByteArray("\xC3\xFE\xEB\xE1\xE0\xE0\xF0\xE0") << QByteArray("a")
        << QByteArray("\xCF\xB8\xF2\xF0");
    QTest::newRow("handshake with empty texts")
        << handshakeRecord(QString(), QString()) << QByteArray() << QByteArray("a") << QByteArray();
    // 0x416 is Ж and 0x44F is я, bytes 0xC6 and 0xFF. In UTF-8 each would take two bytes, so the
    // full 30 and 255 fit only because the limit is applied to the converted text.
    QTest::newRow("handshake at capacity kept whole")
        << handshakeRecord(QString(30, QChar(0x416)), QString(255, QChar(0x44F)))
        << QByteArray(30, '\xC6') << QByteArray("a") << QByteArray(255, '\xFF');
    // One letter too many in the first field and 45 in the second: both are cut silently, and the
    // builder still returns a usable handshake.
    QTest::newRow("handshake over capacity cut")
        << handshakeRecord(QString(31, QChar(0x416)), QString(300, QChar(0x44F)))
        << QByteArray(30, '\xC6') << QByteArray("a") << QByteArray(255, '\xFF');
    // The cut falls on the 30th byte, which is a whole letter in this code page.
    QTest::newRow("handshake game name cut inside Cyrillic")
        << handshakeRecord(
               QString(29, QLatin1Char('g')) + QStringLiteral("ЖЖ"), QStringLiteral("N"))
        << QByteArray(QByteArray(29, 'g') + '\xC6') << QByteArray("a") << QByteArray("N");

    QTest::newRow("chat") << chatRecord(QStringLiteral("hello")) << QByteArray() << QByteArray("c")
                          << QByteArray("hello");
    QTest::newRow("chat in Windows-1251")
        << chatRecord(QStringLiteral("Здравей, как си?")) << QByteArray() << QByteArray("c")
        << QByteArray("\xC7\xE4\xF0\xE0\xE2\xE5\xE9, \xEA\xE0\xEA \xF1\xE8?");
    QTest::newRow("chat signs of the code page")
        << chatRecord(QStringLiteral("ёЁ«»№€")) << QByteArray() << QByteArray("c")
        << QByteArray("\xB8\xA8\xAB\xBB\xB9\x88");
    QTest::newRow("empty chat line")
        << chatRecord(QString()) << QByteArray() << QByteArray("c") << QByteArray();
    QTest::newRow("chat line of 255 kept whole")
        << chatRecord(QString(255, QLatin1Char('w'))) << QByteArray() << QByteArray("c")
        << QByteArray(255, 'w');
    // 254 letters and two more make 256 bytes, so the last я is lost. The builder cuts without
    // notice; a longer line has to go through chatPieces() first, as the tests at the end do.
    QTest::newRow("chat line cut at 255 bytes")
        << chatRecord(QString(254, QLatin1Char('w')) + QStringLiteral("яя")) << QByteArray()
        << QByteArray("c") << QByteArray(QByteArray(254, 'w') + '\xFF');
}

// Compares the built fields without calling parse(), so an error made alike in builder and parser
// cannot cancel out as it could in a round trip. Three separate comparisons let a failure name the
// field.
void TestRecords::senders()
{
    QFETCH(Record, built);
    QFETCH(QByteArray, gameName);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, text);
    QCOMPARE(built.gameName, gameName);
    QCOMPARE(built.command, command);
    QCOMPARE(built.text, text);
}

// Runs all 72 throws, 36 pairs for each of the two letters. The expected line is put together from
// the loop variables, so swapped dice show up in every pair that is not a double.
void TestRecords::throwsRoundTrip()
{
    for (const bool opening : { false, true }) {
        for (int left = 1; left <= 6; ++left) {
            for (int right = 1; right <= 6; ++right) {
                const QByteArray expected = QByteArray("throw ") + (opening ? "f " : "n ")
                    + QByteArray::number(left) + ' ' + QByteArray::number(right);
                QCOMPARE(Describe(parse(throwRecord(opening, left, right))), expected);
            }
        }
    }
}

// Covers every value the parser accepts, 28 by 28 rows with 6 dice, 4704 moves. Many are
// impossible on a board, which is fine since neither side checks the distance against the die.
void TestRecords::movesRoundTrip()
{
    for (int from = 1; from <= 28; ++from) {
        for (int to = 1; to <= 28; ++to) {
            for (int die = 1; die <= 6; ++die) {
                const auto record = parse(moveRecord(from, to, die));
                // Null when parse() returned nothing or another kind of record. The pointer leads
                // into record, which is why the result is kept in a named variable for the length
                // of the loop body.
                const Move *move = record ? std::get_if<Move>(&*record) : nullptr;
                // On failure the macro leaves the test function, so the comparisons below do not
                // run with a null pointer. The message names the move, since there is no table row
                // to identify it.
                QVERIFY2(move,
                    qPrintable(QStringLiteral("%1 -> %2 die %3: %4")
                                   .arg(from)
                                   .arg(to)
                                   .arg(die)
                                   .arg(QString::fromLatin1(Describe(record)))));
                QCOMPARE(move->from, from);
                QCOMPARE(move->to, to);
                QCOMPARE(move->die, die);
            }
        }
    }
}

void TestRecords::handOversRoundTrip()
{
    for (int value = 1; value <= 6; ++value) {
        for (int count = 0; count <= 9; ++count) {
            for (int flags = 0; flags < 16; ++flags) {
                // The four bits of the counter stand for the four flags, highest first: 9 is
                // binary 1001, which sets the first and last and gives "ynny". The bool() casts
                // are needed because braces do not allow an int to narrow to bool.
                const HandOver sent { value, count, bool(flags & 8), bool(flags & 4),
                    bool(flags & 2), bool(flags & 1) };
                const QByteArray expected = "hand-over " + QByteArray::number(value) + ' '
                    + QByteArray::number(count) + ' ' + Flag(flags & 8) + Flag(flags & 4)
                    + Flag(flags & 2) + Flag(flags & 1);
                QCOMPARE(Describe(parse(handOverRecord(sent))), expected);
            }
        }
    }
}

void TestRecords::gameNamesRoundTrip()
{
    // Every game of the list reaches the partner whole: it fits the game name field in
    // Windows-1251 and reads back as the same name, distinct from the others.
    const QStringList names { QStringLiteral("Иван"), QStringLiteral("Player 2"), QString() };
    for (const QString &game : GameNames) {
        QVERIFY2(!game.isEmpty(), "empty game name");
        // The size is taken after conversion, in bytes, since that is what the field holds. A
        // longer name would be cut by the builder and fail to match the list on the partner's
        // side.
        QVERIFY2(toWire(game).size() <= GameNameCapacity, qPrintable(game));
        // Each name must find only itself in the list, so a received name points to one game. The
        // cast is there because QCOMPARE wants both sides of the same type and std::count returns
        // a wider one.
        QCOMPARE(int(std::count(GameNames.begin(), GameNames.end(), game)), 1);
        for (const QString &name : names) {
            const auto record = parse(handshakeRecord(game, name));
            const Handshake *handshake = record ? std::get_if<Handshake>(&*record) : nullptr;
            QVERIFY2(handshake, qPrintable(game));
            // Also fails for a name with a character the code page lacks, as it would come back
            // replaced. New games need names that Windows-1251 can write in full.
            QCOMPARE(fromWire(handshake->gameName), game);
            QCOMPARE(fromWire(handshake->name), name);
        }
    }
}

void TestRecords::chatRoundTrip()
{
    // Only characters of the code page, so each line must come back exactly as typed. The last
    // line is empty: it still has to arrive as a chat record and not as nothing.
    const QStringList lines { QStringLiteral("Здравей, как си?"), QStringLiteral("ok"),
        QStringLiteral("ёЁ«»№€ 6:5"), QString() };
    for (const QString &line : lines) {
        const auto record = parse(chatRecord(line));
        const Chat *chat = record ? std::get_if<Chat>(&*record) : nullptr;
        QVERIFY2(chat, qPrintable(line));
        QCOMPARE(fromWire(chat->text), line);
    }
}

void TestRecords::recordsSurviveTheWire()
{
    // One record of each kind, framed into one stream and read back: each parses to what
    // was sent.
    const QList<Record> sent { handshakeRecord(GameNames[3], QStringLiteral("Иван")),
        throwRecord(true, 6, 3), throwRecord(false, 2, 2), moveRecord(27, 23, 2),
        handOverRecord(HandOver { 2, 1, true, true, false, true }), turnPassedRecord(),
        chatRecord(QStringLiteral("Добра игра")), newGameRecord(), resignRecord() };
    // Matched to the sent records by position, so both lists have to be extended together. The
    // game name goes through toWire() because Describe() shows the raw bytes of the field.
    const QList<QByteArray> expected { "handshake|" + toWire(GameNames[3]) + "|\xC8\xE2\xE0\xED",
        "throw f 6 3", "throw n 2 2", "move 27 23 2", "hand-over 2 1 yyny", "turn passed",
        "chat|\xC4\xEE\xE1\xF0\xE0 \xE8\xE3\xF0\xE0", "new game", "resign" };

    // The records are joined with nothing added between them, so the reader has to find where each
    // one ends from the framing alone.
    QByteArray stream;
    for (const Record &m : sent)
        stream += encodeRecord(m);
    QList<QByteArray> received;
    // The callback parses at once and stores only the description, so nothing refers to the
    // received record after the call.
    receiveText(stream, [&](const Record &m) { received.append(Describe(parse(m))); });
    // Comparing whole lists also catches a record that was lost, doubled or delivered out of
    // order.
    QCOMPARE(received, expected);
}

// Each row gives a typed text, what the partner sees and the bytes in between. Characters outside
// the code page are replaced one for one, by a near letter where there is one and otherwise by a
// question mark.
void TestRecords::textsWindows1251Lacks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("partnerReads");
    QTest::addColumn<QByteArray>("wire");

    // The codec alone would write 0x1A for "ѝ", and the partner would read only "Кажи".
    QTest::newRow("ѝ becomes и") << QStringLiteral("Кажи ѝ здрасти")
                                 << QStringLiteral("Кажи и здрасти")
                                 << QByteArray(
                                        "\xCA\xE0\xE6\xE8 \xE8 \xE7\xE4\xF0\xE0\xF1\xF2\xE8");
    QTest::newRow("Ѝ becomes И") << QStringLiteral("Ѝ да") << QStringLiteral("И да")
                                 << QByteArray("\xC8 \xE4\xE0");
    QTest::newRow("ё and Ё are in the code page")
        << QStringLiteral("ёЁ") << QStringLiteral("ёЁ") << QByteArray("\xB8\xA8");
    QTest::newRow("the euro sign is in the code page")
        << QStringLiteral("5 €") << QStringLiteral("5 €") << QByteArray("5 \x88");
    QTest::newRow("an emoji is one character: one ?")
        << QStringLiteral("ок 🙂!") << QStringLiteral("ок ?!") << QByteArray("\xEE\xEA ?!");
    QTest::newRow("Latin-1 name") << QStringLiteral("Zoë Müller") << QStringLiteral("Zo? M?ller")
                                  << QByteArray("Zo? M?ller");
    QTest::newRow("Cyrillic letters of other languages")
        << QStringLiteral("ӂѣ") << QStringLiteral("??") << QByteArray("??");
    // A high half with no low half after it is replaced alone. The x that follows must survive and
    // not be taken as the missing half.
    QTest::newRow("a lone half of a surrogate pair")
        << (QString(QChar(0xD83D)) + QStringLiteral("x")) << QStringLiteral("?x")
        << QByteArray("?x");
    // The literal is split before the c because a hex escape takes in every hex digit after it:
    // written together, \x1dc would be a single character.
    QTest::newRow("control characters become blanks") << QStringLiteral(
        "a\tb\x1d"
        "c") << QStringLiteral("a b c") << QByteArray("a b c");
    // These signs are in the code page and go through unchanged. The byte literal is split before
    // the 1 for the same reason as above, as \xB91 would be one escape.
    QTest::newRow("typographic quotes and dashes")
        << QStringLiteral("„да“ — №1") << QStringLiteral("„да“ — №1")
        << QByteArray("\x84\xE4\xE0\x93 \x97 \xB9"
                      "1");
}

void TestRecords::textsWindows1251Lacks()
{
    QFETCH(QString, typed);
    QFETCH(QString, partnerReads);
    QFETCH(QByteArray, wire);

    // The three checks tie the functions together: wireSafe() must predict exactly what fromWire()
    // gives on the other side, so the sender can know the partner's text without sending it.
    QCOMPARE(wireSafe(typed), partnerReads);
    QCOMPARE(toWire(typed), wire);
    QCOMPARE(fromWire(wire), partnerReads);

    // Never cut, neither as a name in the handshake nor as a chat line, framed and read back.
    QByteArray stream = encodeRecord(handshakeRecord(GameNames[4], typed));
    // Every text in the table is short, so chatPieces() gives one piece and the stream holds two
    // records, the handshake and one chat line.
    for (const QString &piece : chatPieces(typed))
        stream += encodeRecord(chatRecord(piece));
    QList<QByteArray> received;
    receiveText(stream, [&](const Record &m) { received.append(Describe(parse(m))); });
    // The parentheses around the list keep the preprocessor from taking the comma inside the
    // braces as another macro argument.
    QCOMPARE(received,
        (QList<QByteArray> { "handshake|" + toWire(GameNames[4]) + "|" + wire, "chat|" + wire }));
}

void TestRecords::longChatLinesGoInPieces_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("pieces");

    // 300 letters without a blank, from which the rows below take the lengths they need. At one
    // byte each, letters and bytes count the same.
    const QString ya(300, u'я');
    // An empty line must not give an empty list, or the loop that sends the pieces would send
    // nothing.
    QTest::newRow("empty line: one empty record") << QString() << QStringList { QString() };
    QTest::newRow("255 characters fill one record") << ya.left(255) << QStringList { ya.left(255) };
    // Just past the limit: 256 splits into 255 and 1, with no letter dropped or repeated at the
    // seam.
    QTest::newRow("256 characters: one more")
        << ya.left(256) << QStringList { ya.left(255), ya.left(1) };
    QTest::newRow("300 characters without a blank")
        << ya << QStringList { ya.left(255), ya.left(45) };
    // "думи, " is 6 characters; the last blank within 255 is the 252nd character.
    const QString words = QStringLiteral("думи, ").repeated(50);
    // 42 words of 6 characters make 252, and the remaining 8 make 48. The blank stays at the end
    // of the first piece, so joining the pieces restores the line without adding anything.
    QTest::newRow("300 characters: cut after a blank")
        << words
        << QStringList { QStringLiteral("думи, ").repeated(42),
               QStringLiteral("думи, ").repeated(8) };
    // The only blank is the second character; cutting there would leave a piece of 2. The piece is
    // filled to 255 instead, 2 plus 253, and 45 letters remain.
    QTest::newRow("a blank only near the start is not used")
        << (QStringLiteral("а ") + QString(298, u'б'))
        << QStringList { QStringLiteral("а ") + QString(253, u'б'), QString(45, u'б') };
    QTest::newRow("600 characters: three records") << QString(
        600, u'ж') << QStringList { QString(255, u'ж'), QString(255, u'ж'), QString(90, u'ж') };
    // 300 UTF-16 units, but 150 characters: one record.
    QTest::newRow("150 emoji are 150 characters")
        << QStringLiteral("🙂").repeated(150) << QStringList { QString(150, u'?') };
    // 254 letters and the replaced ѝ fill the first record to 255, which leaves one question mark
    // for the second. Counting UTF-16 units instead would see 257.
    QTest::newRow("replacements count as sent")
        << (QString(254, u'а') + QStringLiteral("ѝ🙂"))
        << QStringList { QString(254, u'а') + QStringLiteral("и"), QStringLiteral("?") };
}

void TestRecords::longChatLinesGoInPieces()
{
    QFETCH(QString, line);
    QFETCH(QStringList, pieces);

    // Has to pass before the loop, which goes over the expected pieces: once the two lists are
    // equal, checking these checks what chatPieces() returned.
    QCOMPARE(chatPieces(line), pieces);
    // Each piece goes whole in one record, and together they are the whole line.
    QString joined;
    for (const QString &piece : pieces) {
        const auto record = parse(chatRecord(piece));
        const Chat *chat = record ? std::get_if<Chat>(&*record) : nullptr;
        QVERIFY(chat);
        // Equality means the builder neither cut nor replaced anything more, so each piece was
        // within the limit and already in its final form.
        QCOMPARE(fromWire(chat->text), piece);
        joined += piece;
    }
    // Compared with wireSafe(line) and not with the line itself, because the rows with emoji or ѝ
    // are changed before they are split.
    QCOMPARE(joined, wireSafe(line));
}

// Supplies main() with a QCoreApplication and no GUI, so the tests run without a display. The moc
// output is included at the end because the Q_OBJECT class is defined in this source file and has
// to be complete before that code is compiled.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
