// The records of chat lines and names in UTF-8 ("wc", "wn") as they are written and read back
// through the record framing; the strict reading of a partner's bytes, including the ill-formed
// and over-long ones a hostile peer might send; how a long line is cut into records; and what
// the Windows-1251 form of a text replaces, for the notice to the local player.
#include "protocol/extension.h"
#include "protocol/utf8text.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::protocol;

// Checks the UTF-8 chat and name records in both directions. Text goes through the cutting and
// writing functions, is framed by encodeRecord, and comes back through readStream, which joins the
// framing's reader to parseExtension. Most tests take their cases from a data table whose expected
// values are worked out by hand from byte counts. The last table covers the Windows-1251
// replacements, and its column of lists needs this declaration, made at global scope before the
// list is used in a QVariant.
Q_DECLARE_METATYPE(QList<tabla::protocol::Replacement>)

namespace {

const QString Mark(QChar(0xFFFD));

// The expected reading of ill-formed bytes, where the number of marks matters as much as their
// presence.
QString marks(int count)
{
    return QString(count, QChar(0xFFFD));
}

// Every record of a stream of wire bytes, read as the partner's copy reads it.
QList<ExtensionRecord> readStream(const QByteArray &stream)
{
    QList<ExtensionRecord> read;
    // Records that parseExtension refuses are dropped here, so the tests compare the size of the
    // list before they index it.
    receiveText(stream, [&](const Record &r) {
        if (const auto parsed = parseExtension(r))
            read << *parsed;
    });
    return read;
}

} // namespace

class Utf8TextTest : public QObject
{
    Q_OBJECT

private slots:
    void partnersBytesAreReadStrictly_data();
    void partnersBytesAreReadStrictly();
    void chatAndNameReadBackAsWritten_data();
    void chatAndNameReadBackAsWritten();
    void overlongRecordIsCutToCharacters();
    void longLinesGoInPiecesOfWholeCharacters_data();
    void longLinesGoInPiecesOfWholeCharacters();
    void namesAreCutAtWholeCharacters();
    void replacedLettersOfWindows1251_data();
    void replacedLettersOfWindows1251();
};

void Utf8TextTest::partnersBytesAreReadStrictly_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("read");

    QTest::newRow("ASCII") << QByteArray("abc 1") << QStringLiteral("abc 1");
    QTest::newRow("Cyrillic with ѝ") << QStringLiteral("Дай ѝ").toUtf8() << QStringLiteral("Дай ѝ");
    QTest::newRow("four-byte emoji") << QByteArray("\xF0\x9F\x98\x80") << QStringLiteral("😀");
    QTest::newRow("the highest character")
        << QByteArray("\xF4\x8F\xBF\xBF") << QString::fromUcs4(U"\U0010FFFF", 1);
    // The hex escape ends at z because z is no hex digit; a letter from a to f there would be
    // taken into the escape.
    QTest::newRow("stray continuation byte") << QByteArray("a\x80z") << (u'a' + Mark + u'z');
    QTest::newRow("overlong two-byte slash") << QByteArray("\xC0\xAF") << marks(2);
    // After E0 the second byte must be A0 to BF, so 80 cannot continue it. E0 is one mark, and 80
    // and AF, now stray, are one each: three in all.
    QTest::newRow("overlong three-byte form") << QByteArray("\xE0\x80\xAF") << marks(3);
    QTest::newRow("overlong four-byte form") << QByteArray("\xF0\x80\x80\xAF") << marks(4);
    // ED may be followed by 80 to 9F only; A0 would begin a surrogate, so the three bytes fail one
    // by one.
    QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << marks(3);
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << marks(4);
    QTest::newRow("bytes that start nothing") << QByteArray("\xF5\xFF\xFE") << marks(3);
    // E2 82 is a correct start of a three-byte character, so the two bytes together give one mark,
    // unlike the overlong forms above, which give one per byte.
    QTest::newRow("character cut at the end")
        << (QStringLiteral("а").toUtf8() + "\xE2\x82") << (QStringLiteral("а") + Mark);
    QTest::newRow("character cut before ASCII") << QByteArray("\xE2\x82z") << (Mark + u'z');
    // Each of the four bytes could start a character, but none is followed by a continuation byte,
    // so each gives its own mark.
    QTest::newRow("Windows-1251 bytes sent as UTF-8") << QByteArray("\xC8\xE2\xE0\xED") << marks(4);
    // C2 85 is well-formed UTF-8 for U+0085. The character is replaced, not its bytes, so there is
    // one blank and not two.
    QTest::newRow("C1 control becomes a blank")
        << QByteArray("a\xC2\x85z") << QStringLiteral("a z");
    QTest::newRow("DEL becomes a blank") << QByteArray("a\x7Fz") << QStringLiteral("a z");
    QTest::newRow("direction override becomes a blank")
        << QByteArray("a\xE2\x80\xAEz") << QStringLiteral("a z");
    QTest::newRow("line separator becomes a blank")
        << QByteArray("a\xE2\x80\xA8z") << QStringLiteral("a z");
    // The reader neither strips nor escapes markup; whoever displays the line has to treat it as
    // plain text.
    QTest::newRow("markup stays text")
        << QByteArray("<b>x</b>&amp;") << QStringLiteral("<b>x</b>&amp;");
    QTest::newRow("empty") << QByteArray() << QString();
}

void Utf8TextTest::partnersBytesAreReadStrictly()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, read);
    QCOMPARE(fromUtf8Field(bytes), read);

    // The same bytes as a chat record on the wire: the line as read, never anything else.
    Record r;
    r.setCommand("wc");
    r.setText(bytes);
    // The second pass goes through framing and parsing, so it also shows that ill-formed bytes do
    // not make the record be refused.
    const QList<ExtensionRecord> records = readStream(encodeRecord(r));
    QCOMPARE(records.size(), 1);
    QVERIFY(std::holds_alternative<WideChat>(records[0]));
    QCOMPARE(std::get<WideChat>(records[0]).line, read);
}

void Utf8TextTest::chatAndNameReadBackAsWritten_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("partnerReads");

    QTest::newRow("ѝ, Ѝ and an emoji")
        << QStringLiteral("Дай ѝ зара. Ѝ 😀") << QStringLiteral("Дай ѝ зара. Ѝ 😀");
    QTest::newRow("other alphabets")
        << QStringLiteral("Zoë, Ελένη, ӂѣ") << QStringLiteral("Zoë, Ελένη, ӂѣ");
    // The joiners (U+200D) are invisible format characters too, but must survive, or the family
    // would fall apart into three emoji.
    QTest::newRow("a family emoji with its joiners")
        << QStringLiteral("👨‍👩‍👧 ok") << QStringLiteral("👨‍👩‍👧 ok");
    // The literal is split so that c is not read as a third digit of the escape \x1d.
    QTest::newRow("control characters become blanks") << QStringLiteral("a\tb\x1d"
                                                                        "c")
                                                      << QStringLiteral("a b c");
    QTest::newRow("a lone half of a surrogate pair")
        << (QString(QChar(0xD83D)) + QStringLiteral("x")) << (Mark + u'x');
}

void Utf8TextTest::chatAndNameReadBackAsWritten()
{
    QFETCH(QString, typed);
    QFETCH(QString, partnerReads);

    const QStringList pieces = utf8ChatPieces(typed);
    QCOMPARE(pieces, QStringList { partnerReads });
    const Record chat = wideChatRecord(pieces[0]);
    QCOMPARE(chat.command, QByteArray("wc"));
    QCOMPARE(chat.text, partnerReads.toUtf8());
    // The name is made from the typed text, not from the cleaned piece, so wideNameRecord has to
    // replace control characters and lone surrogates itself.
    const Record name = wideNameRecord(typed);
    QCOMPARE(name.command, QByteArray("wn"));
    QVERIFY(isExtensionRecord(chat) && isExtensionRecord(name));

    // Both records go in one stream, back to back, so the reader must also find the border between
    // them.
    const QList<ExtensionRecord> read = readStream(encodeRecord(chat) + encodeRecord(name));
    QCOMPARE(read.size(), 2);
    QVERIFY(std::holds_alternative<WideChat>(read[0]));
    QCOMPARE(std::get<WideChat>(read[0]).line, partnerReads);
    QVERIFY(std::holds_alternative<WideName>(read[1]));
    QCOMPARE(std::get<WideName>(read[1]).name, partnerReads);
}

void Utf8TextTest::overlongRecordIsCutToCharacters()
{
    // A peer writes 400 bytes of Cyrillic in one field: the framing keeps 255 of them, which
    // end in the first byte of a letter, read as one replacement mark.
    const QByteArray stream = QByteArray("\x10\x1Bwc\x1C") + QString(200, u'я').toUtf8() + "\x1D"
        + encodeRecord(wideChatRecord(QStringLiteral("след")));
    const QList<ExtensionRecord> read = readStream(stream);
    QCOMPARE(read.size(), 2);
    // 127 letters take 254 bytes, and the 255th is the first half of the next letter, which
    // becomes the mark.
    QCOMPARE(std::get<WideChat>(read[0]).line, QString(127, u'я') + Mark);
    // The next record is intact: the reader skips the surplus bytes up to the end of the long
    // record and does not take them for new text.
    QCOMPARE(std::get<WideChat>(read[1]).line, QStringLiteral("след"));
}

void Utf8TextTest::longLinesGoInPiecesOfWholeCharacters_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("pieces");

    const QString ya(300, u'я'); // two bytes each
    // An empty line must still give one piece; with an empty list nothing would be sent for it.
    QTest::newRow("empty line: one empty record") << QString() << QStringList { QString() };
    QTest::newRow("255 ASCII bytes fill one record")
        << QString(255, u'x') << QStringList { QString(255, u'x') };
    QTest::newRow("127 Cyrillic letters and one ASCII fill one record")
        << (ya.left(127) + u'x') << QStringList { ya.left(127) + u'x' };
    QTest::newRow("128 Cyrillic letters are 256 bytes")
        << ya.left(128) << QStringList { ya.left(127), ya.left(1) };
    QTest::newRow("300 Cyrillic letters: three records")
        << ya << QStringList { ya.left(127), ya.left(127), ya.left(46) };
    const QString smile = QStringLiteral("😀"); // four bytes
    // 63 emoji take 252 bytes. The 3 bytes left cannot hold another, so the piece ends short of
    // the limit.
    QTest::newRow("64 emoji: the last one goes whole into the next record")
        << smile.repeated(64) << QStringList { smile.repeated(63), smile };
    const QString family = QStringLiteral("👨‍👩‍👧"); // 18 bytes, one character
    // 5 bytes remain after the 250 letters, enough for the first person of the family, yet the
    // whole sequence moves to the next piece.
    QTest::newRow("a joined emoji is not split")
        << (QString(250, u'a') + family) << QStringList { QString(250, u'a'), family };
    const QString graveI = QStringLiteral("и\u0300"); // ѝ written as и and a grave accent
    // 253 + 2 bytes would fit the bare letter exactly, but its accent needs 2 more, so both move
    // on together.
    QTest::newRow("a letter keeps its accent")
        << (QString(253, u'a') + graveI) << QStringList { QString(253, u'a'), graveI };
    // "думи, " is 10 bytes; the last blank within 255 bytes ends the 25th.
    const QString words = QStringLiteral("думи, ").repeated(50);
    // 25 repeats are 250 bytes. Two more letters would fit, but the cut goes back to the blank,
    // which stays at the end of the first piece.
    QTest::newRow("cut after a blank") << words
                                       << QStringList { QStringLiteral("думи, ").repeated(25),
                                              QStringLiteral("думи, ").repeated(25) };
    // Cutting at the blank would leave a piece of 3 bytes. The record is filled instead: 3 + 126 *
    // 2 = 255 bytes, with 74 letters left over.
    QTest::newRow("a blank only near the start is not used")
        << (QStringLiteral("а ") + QString(200, u'б'))
        << QStringList { QStringLiteral("а ") + QString(126, u'б'), QString(74, u'б') };
    // One character of 601 bytes: only here is a character cut, between its code points.
    const QString heavy = u'e' + QString(300, QChar(0x0301));
    // The first piece is e and 127 accents, 1 + 254 = 255 bytes; the second is 127 accents, 254
    // bytes; the last has the remaining 46.
    QTest::newRow("a character longer than a record")
        << heavy << QStringList { heavy.left(128), heavy.mid(128, 127), heavy.mid(255) };
}

void Utf8TextTest::longLinesGoInPiecesOfWholeCharacters()
{
    QFETCH(QString, line);
    QFETCH(QStringList, pieces);

    QCOMPARE(utf8ChatPieces(line), pieces);
    // Each piece goes whole in one record, and together they are the whole line.
    QByteArray stream;
    for (const QString &piece : pieces) {
        const Record r = wideChatRecord(piece);
        QVERIFY(r.text.size() <= TextCapacity);
        // Equality with the piece shows that wideChatRecord cuts nothing more from it.
        QCOMPARE(r.text, piece.toUtf8());
        stream += encodeRecord(r);
    }
    QString joined;
    for (const ExtensionRecord &r : readStream(stream))
        joined += std::get<WideChat>(r).line;
    // The pieces are joined with nothing between them, so a blank dropped at a cut would show up
    // here.
    QCOMPARE(joined, line);
}

void Utf8TextTest::namesAreCutAtWholeCharacters()
{
    const QString name = QString(126, u'ж') + QStringLiteral("😀");
    // The letters take 252 bytes and the emoji would make 256, so it is left out whole rather than
    // cut to 3 bytes.
    QCOMPARE(utf8Field(name, TextCapacity), QString(126, u'ж').toUtf8());
    QCOMPARE(wideNameRecord(QStringLiteral("Ѝва 😀")).text, QStringLiteral("Ѝва 😀").toUtf8());
    // A name that is nothing but ill-formed bytes is still a name: marks, not nothing.
    Record r;
    r.setCommand("wn");
    r.setText("\xFF\xFF");
    const auto parsed = parseExtension(r);
    QVERIFY(parsed && std::holds_alternative<WideName>(*parsed));
    QCOMPARE(std::get<WideName>(*parsed).name, marks(2));
}

void Utf8TextTest::replacedLettersOfWindows1251_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Replacement>>("replaced");

    // The entries stand in the order in which the letters first appear. The emoji is two UTF-16
    // units but gives one entry with one question mark.
    QTest::newRow("ѝ, Ѝ and an emoji")
        << QStringLiteral("Дай ѝ зара. Ѝ 😀")
        << QList<Replacement> { { QStringLiteral("ѝ"), QStringLiteral("и") },
               { QStringLiteral("Ѝ"), QStringLiteral("И") },
               { QStringLiteral("😀"), QStringLiteral("?") } };
    QTest::newRow("each letter once") << QStringLiteral(
        "ѝ ѝ ѝѝ") << QList<Replacement> { { QStringLiteral("ѝ"), QStringLiteral("и") } };
    QTest::newRow("the code page's own letters")
        << QStringLiteral("Иван, ёЁ, 5 €, „да“ — №1") << QList<Replacement> {};
    // Unlike ѝ, which falls back to и, these are not reduced to their base letters e and u but
    // become question marks.
    QTest::newRow("Latin-1 letters")
        << QStringLiteral("Zoë Müller")
        << QList<Replacement> { { QStringLiteral("ë"), QStringLiteral("?") },
               { QStringLiteral("ü"), QStringLiteral("?") } };
    QTest::newRow("control characters are no letters")
        << QStringLiteral("a\tb") << QList<Replacement> {};
    // The letter is reported as the replacement mark, not as the lone half itself, which is no
    // valid text to show.
    QTest::newRow("a lone half of a surrogate pair")
        << (QString(QChar(0xD83D)) + QStringLiteral("x"))
        << QList<Replacement> { { Mark, QStringLiteral("?") } };
}

void Utf8TextTest::replacedLettersOfWindows1251()
{
    QFETCH(QString, text);
    QFETCH(QList<Replacement>, replaced);
    QCOMPARE(replacedLetters(text), replaced);
}

// No display is needed: this main creates a QCoreApplication, enough for tests that work on
// strings and bytes.
QTEST_GUILESS_MAIN(Utf8TextTest)
#include "tst_utf8text.moc"
