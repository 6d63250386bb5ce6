// The message record and its framing: encoding, decoding, the per-read receiveText and the
// RecordReader that carries a cut record over to the next read. Wire bytes in the tables
// are written out by hand from the framing grammar.
#include "protocol/record.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>
#include <algorithm>
#include <cstring>

using namespace tabla;

// Lets a Record be stored in a QVariant, which the addColumn and QFETCH tables need. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(tabla::Record)

namespace {

// Assigns the fields directly instead of through the setters, so a test can build a record whose
// fields exceed their capacity, such as a 40-byte game name.
Record Msg(const QByteArray &gameName, const QByteArray &command, const QByteArray &text)
{
    Record m;
    m.gameName = gameName;
    m.command = command;
    m.text = text;
    return m;
}

// Collects what receiveText hands to its callback, in order of arrival. A text without a complete
// record gives an empty list.
QList<Record> Receive(const QByteArray &text)
{
    QList<Record> got;
    receiveText(text, [&](const Record &m) { got.append(m); });
    return got;
}

// Prints the fields as hex so that control bytes and bytes above 127 stay readable in a failure
// message. A record with just the command y comes out as [|79|].
QString Describe(const QList<Record> &records)
{
    QStringList parts;
    for (const Record &m : records) {
        parts.append(
            QStringLiteral("[%1|%2|%3]")
                .arg(QString::fromLatin1(m.gameName.toHex()),
                    QString::fromLatin1(m.command.toHex()), QString::fromLatin1(m.text.toHex())));
    }
    return parts.join(QLatin1Char(' '));
}

// Every field within its capacity and free of bytes below 32.
bool fieldsSound(const Record &m, QString &why)
{
    // Fills in why on failure and leaves it alone otherwise, so the text means something only
    // after a false result.
    auto check = [&](const QByteArray &field, int capacity, const char *name) {
        if (field.size() > capacity) {
            why = QStringLiteral("%1 holds %2 bytes").arg(QLatin1String(name)).arg(field.size());
            return false;
        }
        for (char c : field) {
            // The cast matters where char is signed: there 0xE9 would be negative and would
            // wrongly count as a byte below 32.
            if (static_cast<uchar>(c) < 32) {
                why = QStringLiteral("%1 holds byte %2")
                          .arg(QLatin1String(name))
                          .arg(int(uchar(c)));
                return false;
            }
        }
        return true;
    };
    // The checks stop at the first field that fails, so why names that field and the later ones
    // are not looked at.
    return check(m.gameName, GameNameCapacity, "GameName")
        && check(m.command, CommandCapacity, "Command") && check(m.text, TextCapacity, "Text");
}

// A stream of mixed records: a handshake, moves, throws, an empty record and chat lines
// with Cyrillic text and full-length fields.
QByteArray MixedStream()
{
    // Seven records in all, the third being the command m2418. The reader tests below count on
    // both facts, so a record added here changes their expected values.
    QByteArray stream;
    stream
        += encodeRecord(Msg(toWire(QStringLiteral("Тапа")), "a", toWire(QStringLiteral("Иван"))));
    stream += encodeRecord(Msg({}, "f35", {}));
    stream += encodeRecord(Msg({}, "m2418", {}));
    stream += QByteArray("\x10\x1D", 2);
    stream += encodeRecord(Msg({}, "c", toWire(QStringLiteral("Здравей, как си?"))));
    // 30, 80 and 255 bytes are exactly the capacities of the three fields, so this record must
    // pass through without losing a byte.
    stream += encodeRecord(Msg(QByteArray(30, 'G'), QByteArray(80, 'C'), QByteArray(255, '\xE9')));
    stream += encodeRecord(Msg({}, "y", {}));
    return stream;
}

} // namespace

class TestRecord : public QObject
{
    Q_OBJECT

private slots:
    void clearRecord();
    void encode_data();
    void encode();
    void readField_data();
    void readField();
    void receiveText_data();
    void receiveText();
    void decodeRecordTakesOneRecord();
    void decodeRecordLeavesRecordOnIncompleteText();
    void allFieldBytesPassThrough();
    void cyrillicThroughTheWire();
    void codePageAgreesWithThePlatformCodec();
    void splitRecordWithPlainReceiveText_data();
    void splitRecordWithPlainReceiveText();

    void readerWholeRecordsAsReceiveText();
    void readerCutAtEveryPosition();
    void readerByteByByte();
    void readerTailIsBounded();
    void readerTailAtTheBoundIsKept();
    void readerDropsHugeReadWithoutEnd();
    void readerLongRecordInOneReadIsDecoded();
    void readerReset();
    void fuzzNeverYieldsUnsoundRecords();
};

void TestRecord::clearRecord()
{
    Record m = Msg("g", "m2418", "t");
    // The qualifier is needed because the test method has the same name and would hide the library
    // function. The same goes for readField further down.
    tabla::clearRecord(m);
    QVERIFY(m.gameName.isEmpty());
    QVERIFY(m.command.isEmpty());
    QVERIFY(m.text.isEmpty());
    QCOMPARE(encodeRecord(m), QByteArray("\x10\x1D", 2));
}

// 0x10 starts a record and 0x1D ends it; 0x1A, 0x1B and 0x1C introduce the game name, the command
// and the text. An empty field is left out together with its marker.
void TestRecord::encode_data()
{
    QTest::addColumn<Record>("record");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("empty record") << Record {} << QByteArray("\x10\x1D", 2);
    // The literals are split after a marker wherever the next character is a hex digit. Written in
    // one piece, \x1Bc would be read as a single escape with three digits.
    QTest::newRow("command and text") << Msg({}, "c", "abc")
                                      << QByteArray("\x10\x1B"
                                                    "c\x1C"
                                                    "abc\x1D");
    QTest::newRow("all three fields") << Msg("Tapa", "a", "Ivan")
                                      << QByteArray("\x10\x1ATapa\x1B"
                                                    "a\x1CIvan\x1D");
    QTest::newRow("game name only") << Msg("G", {}, {}) << QByteArray("\x10\x1AG\x1D");
    QTest::newRow("text only") << Msg({}, {}, "t") << QByteArray("\x10\x1Ct\x1D");
    // Fields written directly past their capacity go out cut to it.
    QTest::newRow("40-byte game name written as 30") << Msg(
        QByteArray(40, 'g'), {}, {}) << QByteArray("\x10\x1A" + QByteArray(30, 'g') + "\x1D");
    // Each field is one byte too long and is cut to 30, 80 and 255. With three markers, the start
    // and the end this makes 370 bytes, which LongestRecord has to cover.
    QTest::newRow("longest record")
        << Msg(QByteArray(31, 'g'), QByteArray(81, 'c'), QByteArray(256, 't'))
        << QByteArray("\x10\x1A" + QByteArray(30, 'g') + "\x1B" + QByteArray(80, 'c') + "\x1C"
               + QByteArray(255, 't') + "\x1D");
    // A value ends at its first byte below 32, on the wire as on reading: the partner sees
    // the same text, and a typed 0x1D cannot end the record and forge another.
    QTest::newRow("tab in a chat line") << Msg({}, "c", "ab\tcd")
                                        << QByteArray("\x10\x1B"
                                                      "c\x1C"
                                                      "ab\x1D");
    // The text ends at the 0x1D after hi, so the start mark and the m2418 command behind it do not
    // reach the wire.
    QTest::newRow("forged record in a chat line cut")
        << Msg({}, "c", QByteArray("hi\x1D\x10\x1Bm2418\x1D"))
        << QByteArray("\x10\x1B"
                      "c\x1Chi\x1D");
    // The first byte is already below 32, so the game name counts as empty and even its 0x1A
    // marker is missing.
    QTest::newRow("field starting with a control byte is left out") << Msg("\x05x", "c", {})
                                                                    << QByteArray("\x10\x1B"
                                                                                  "c\x1D");
}

void TestRecord::encode()
{
    QFETCH(Record, record);
    QFETCH(QByteArray, wire);
    QCOMPARE(encodeRecord(record), wire);
    // Holds for every row, including the one whose fields start out longer than their capacity.
    QVERIFY(encodeRecord(record).size() <= LongestRecord);
}

// A value runs up to the first byte below 32. That byte is not consumed: it stays at the front of
// the rest, where the caller finds the next marker.
void TestRecord::readField_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("rest");

    QTest::newRow("empty text") << QByteArray() << QByteArray() << QByteArray();
    QTest::newRow("whole text") << QByteArray("abc") << QByteArray("abc") << QByteArray();
    QTest::newRow("stops at a marker") << QByteArray("ab\x1C"
                                                     "cd")
                                       << QByteArray("ab")
                                       << QByteArray("\x1C"
                                                     "cd");
    QTest::newRow("control byte first") << QByteArray("\x1D"
                                                      "ab")
                                        << QByteArray()
                                        << QByteArray("\x1D"
                                                      "ab");
    QTest::newRow("stops at a tab")
        << QByteArray("a b\tc") << QByteArray("a b") << QByteArray("\tc");
    // 0x7F and everything from 0x80 up is text, which requires comparing the bytes as unsigned.
    QTest::newRow("space and high bytes are text")
        << QByteArray(" \x7F\x80\xC0\xFF\x1D") << QByteArray(" \x7F\x80\xC0\xFF")
        << QByteArray("\x1D");
    // Byte 31 is the highest that stops a value; the row above shows that 32, the space, is kept.
    QTest::newRow("stops at byte 31")
        << QByteArray("x\x1Fy") << QByteArray("x") << QByteArray("\x1Fy");
}

void TestRecord::readField()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, rest);
    // readField returns the value and also removes it from text, so the comparison with rest makes
    // sense only after this call.
    QCOMPARE(tabla::readField(text), value);
    QCOMPARE(text, rest);
}

void TestRecord::receiveText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<Record>>("records");

    const QByteArray first("\x10\x1B"
                           "f35\x1D");
    // The rows that break off in the middle of a second record expect exactly this list: the cut
    // record yields nothing and does not disturb the one before it.
    const QList<Record> justFirst { Msg({}, "f35", {}) };

    QTest::newRow("two records in one text") << first
            + QByteArray(
                "\x10\x1B"
                "c\x1Chello\x1D") << QList<Record> { Msg({}, "f35", {}), Msg({}, "c", "hello") };
    QTest::newRow("ends with a start mark") << first + "\x10" << justFirst;
    QTest::newRow("ends inside a field") << first
            + "\x10\x1B"
              "m24" << justFirst;
    QTest::newRow("ends after game name marker") << first + "\x10\x1A" << justFirst;
    QTest::newRow("ends after command marker") << first + "\x10\x1B" << justFirst;
    QTest::newRow("ends after text marker") << first
            + "\x10\x1B"
              "c\x1C" << justFirst;
    QTest::newRow("empty record") << QByteArray("\x10\x1D", 2) << QList<Record> { Record {} };
    // A second end mark with no start mark before it closes another record, which is empty, so
    // three bytes give two records.
    QTest::newRow("end mark alone is an empty record")
        << QByteArray("\x10\x1D\x1D", 3) << QList<Record> { Record {}, Record {} };
    // The ten bytes past the capacity are discarded. They must not spill into the command that
    // follows.
    QTest::newRow("40-char game name keeps 30") << QByteArray("\x10\x1A" + QByteArray(40, 'n')
        + "\x1B"
          "a\x1D") << QList<Record> { Msg(QByteArray(30, 'n'), "a", {}) };
    QTest::newRow("overlong command and text cut")
        << QByteArray("\x10\x1B" + QByteArray(90, 'c') + "\x1C" + QByteArray(300, 't') + "\x1D")
        << QList<Record> { Msg({}, QByteArray(80, 'c'), QByteArray(255, 't')) };
    // The tab ends the text value, and day then lies outside any field and is skipped until the
    // end mark.
    QTest::newRow("tab inside a chat line") << QByteArray("\x10\x1B"
                                                          "c\x1Cgood\tday\x1D")
                                            << QList<Record> { Msg({}, "c", "good") };
    QTest::newRow("bytes before the first start mark") << QByteArray("junk\x01\x02 more\x10\x1B"
                                                                     "y\x1D")
                                                       << QList<Record> { Msg({}, "y", {}) };
    // The second 0x10 arrives after the command c was read, yet the command is still there when
    // the text line joins it.
    QTest::newRow("start mark does not reset fields") << QByteArray("\x10\x1B"
                                                                    "c\x10\x1Cline\x1D")
                                                      << QList<Record> { Msg({}, "c", "line") };
    // The second command marker replaces m2418 with y instead of appending to it.
    QTest::newRow("repeated marker, last wins") << QByteArray("\x10\x1B"
                                                              "m2418\x1B"
                                                              "y\x1D")
                                                << QList<Record> { Msg({}, "y", {}) };
    QTest::newRow("fields in any order") << QByteArray("\x10\x1Ctext\x1A"
                                                       "game\x1B"
                                                       "a\x1D")
                                         << QList<Record> { Msg("game", "a", "text") };
    // Fields are collected even without a start mark; it is the end mark that delivers a record.
    QTest::newRow("record without start mark") << QByteArray("\x1B"
                                                             "y\x1D")
                                               << QList<Record> { Msg({}, "y", {}) };
    QTest::newRow("text outside fields discarded") << QByteArray("\x10stray\x1B"
                                                                 "c\x1D")
                                                   << QList<Record> { Msg({}, "c", {}) };
    QTest::newRow("nothing complete") << QByteArray("\x10\x1B"
                                                    "c\x1C"
                                                    "abc")
                                      << QList<Record> {};
    QTest::newRow("empty text") << QByteArray() << QList<Record> {};
}

void TestRecord::receiveText()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<Record>, records);
    const QList<Record> got = Receive(text);
    // On failure both lists are printed in hex through Describe, the received one first.
    QVERIFY2(
        got == records, qPrintable(Describe(got) + QStringLiteral(" != ") + Describe(records)));
}

void TestRecord::decodeRecordTakesOneRecord()
{
    QByteArray text("\x10\x1B"
                    "c\x1Chi\x1D\x10\x1B"
                    "y\x1D");
    // The old values show that a decoded record replaces all fields: the wire text has no game
    // name, so the old one must be gone afterwards.
    Record record = Msg("old", "old", "old");
    QVERIFY(decodeRecord(text, record));
    QCOMPARE(record, Msg({}, "c", "hi"));
    // Only the first record has been taken from the front of the text, up to and including its end
    // mark, so the next call starts at the second one.
    QCOMPARE(text,
        QByteArray("\x10\x1B"
                   "y\x1D"));
    QVERIFY(decodeRecord(text, record));
    QCOMPARE(record, Msg({}, "y", {}));
    QVERIFY(text.isEmpty());
}

void TestRecord::decodeRecordLeavesRecordOnIncompleteText()
{
    QByteArray text("\x10\x1A"
                    "game\x1B"
                    "a\x1Cname");
    Record record = Msg("keep", "keep", "keep");
    // Three fields are readable here, but without an end mark none of them may reach the record.
    QVERIFY(!decodeRecord(text, record));
    QCOMPARE(record, Msg("keep", "keep", "keep"));
    // The incomplete bytes are consumed although the call failed. Whoever wants to join them with
    // a later read must keep a copy beforehand.
    QVERIFY(text.isEmpty());

    QByteArray empty;
    QVERIFY(!decodeRecord(empty, record));
    QCOMPARE(record, Msg("keep", "keep", "keep"));
}

void TestRecord::allFieldBytesPassThrough()
{
    QByteArray all;
    // The counter is an int because 0xFF does not fit a signed char, and an unsigned char would
    // wrap to 0 and the loop would not end. 0x20 to 0xFF makes 224 values.
    for (int c = 0x20; c <= 0xFF; ++c)
        all.append(char(c));
    QCOMPARE(all.size(), 224);

    // Every byte value of 32 or more, in each field, as far as the field holds.
    for (int offset = 0; offset < all.size(); offset += 30) {
        Record sent;
        // The window moves on by 30, the capacity of a game name, so the eight rounds from offset
        // 0 to 210 bring every byte through this field. The last window holds 14 bytes.
        sent.setGameName(all.mid(offset));
        sent.setCommand(all.mid(offset));
        sent.setText(all);
        const QList<Record> got = Receive(encodeRecord(sent));
        QCOMPARE(got.size(), 1);
        // Equality with sent also shows that the setters cut to the capacity, since the received
        // name and command are no longer than that.
        QCOMPARE(got[0], sent);
        QCOMPARE(got[0].gameName, all.mid(offset, 30));
        QCOMPARE(got[0].command, all.mid(offset, 80));
        QCOMPARE(got[0].text, all);
    }
}

void TestRecord::cyrillicThroughTheWire()
{
    // Windows-1251: Т = 0xD2, а = 0xE0, п = 0xEF.
    QCOMPARE(toWire(QStringLiteral("Тапа")), QByteArray("\xD2\xE0\xEF\xE0"));
    // These letters sit at 0xC0 and 0xFF, the two ends of the range from А to я in this code page.
    QCOMPARE(toWire(QStringLiteral("Ая")), QByteArray("\xC0\xFF"));

    Record sent;
    // 22 characters take 22 bytes in this one-byte code page and fit the 30 of the game name. In
    // UTF-8 they would need 41.
    sent.setGameName(toWire(QStringLiteral("Смесена табла с челеби")));
    sent.setCommand(QByteArray("a"));
    sent.setText(toWire(QStringLiteral("Йордан Щерев")));
    const QList<Record> got = Receive(encodeRecord(sent));
    QCOMPARE(got.size(), 1);
    QCOMPARE(fromWire(got[0].gameName), QStringLiteral("Смесена табла с челеби"));
    QCOMPARE(fromWire(got[0].text), QStringLiteral("Йордан Щерев"));
    QCOMPARE(got[0].command, QByteArray("a"));
}

// The program carries Windows-1251 as a table of its own for a Qt without the codec (its
// Windows build): every byte of the table, and both ways of the wire, must be what the
// platform's codec makes of it where it has one.
void TestRecord::codePageAgreesWithThePlatformCodec()
{
    QStringDecoder decoder("windows-1251");
    // Without the codec there is nothing to compare the table with, so the test is skipped and
    // does not fail.
    if (!decoder.isValid())
        QSKIP("this Qt has no Windows-1251 codec");
    QStringEncoder encoder("windows-1251");
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const QByteArray one(1, char(byte));
        const QString expected = decoder.decode(one);
        // Checks the table entry itself; fromWire is compared separately below, so a failure shows
        // which of the two differs.
        QCOMPARE(QString(QChar(windows1251Char(uchar(byte)))), expected);
        const QString got = fromWire(one);
        // The message gives the byte in two hex digits and both characters in four. An empty
        // string is shown as 0000, because at(0) may not be called on it.
        QVERIFY2(got == expected,
            qPrintable(QStringLiteral("byte %1: U+%2 for U+%3")
                           .arg(byte, 2, 16, QLatin1Char('0'))
                           .arg(got.isEmpty() ? 0 : got.at(0).unicode(), 4, 16, QLatin1Char('0'))
                           .arg(expected.isEmpty() ? 0 : expected.at(0).unicode(), 4, 16,
                               QLatin1Char('0'))));
        // Control characters are made wire-safe (a space) before they are encoded.
        if (byte >= 0x20)
            QCOMPARE(toWire(expected), QByteArray(encoder.encode(expected)));
    }
}

void TestRecord::splitRecordWithPlainReceiveText_data()
{
    QTest::addColumn<QByteArray>("firstRead");
    QTest::addColumn<QByteArray>("secondRead");
    QTest::addColumn<QList<Record>>("fromFirst");
    QTest::addColumn<QList<Record>>("fromSecond");

    // Each read is decoded by itself: the cut head is dropped, the rest of the cut field
    // is text outside a field, and only the fields after the cut reach the record.
    QTest::newRow("cut just before the text marker")
        << QByteArray("\x10\x1A"
                      "game\x1B"
                      "a")
        << QByteArray("\x1Cname\x1D") << QList<Record> {} << QList<Record> { Msg({}, {}, "name") };
    // The head m24 is lost with the first read, and 18 at the start of the second lies outside a
    // field. What remains is a record with a text but no command.
    QTest::newRow("cut inside the command") << QByteArray(
        "\x10\x1B"
        "y\x1D\x10\x1B"
        "m24") << QByteArray("18\x1Cx\x1D") << QList<Record> { Msg({}, "y", {}) }
                                            << QList<Record> { Msg({}, {}, "x") };
    // The second read is a lone end mark, so the chat line is lost and an empty record appears in
    // its place.
    QTest::newRow("cut before the end mark")
        << QByteArray("\x10\x1B"
                      "c\x1Chello")
        << QByteArray("\x1D") << QList<Record> {} << QList<Record> { Record {} };
}

void TestRecord::splitRecordWithPlainReceiveText()
{
    QFETCH(QByteArray, firstRead);
    QFETCH(QByteArray, secondRead);
    QFETCH(QList<Record>, fromFirst);
    QFETCH(QList<Record>, fromSecond);
    // The two reads are decoded without any state between them. RecordReader is what joins them,
    // as the tests below show with the same kind of cuts.
    QCOMPARE(Receive(firstRead), fromFirst);
    QCOMPARE(Receive(secondRead), fromSecond);
}

void TestRecord::readerWholeRecordsAsReceiveText()
{
    const QByteArray stream = MixedStream();
    const QList<Record> expected = Receive(stream);
    // The count guards the comparisons that follow: two empty lists would be equal too.
    QCOMPARE(expected.size(), 7);
    QCOMPARE(expected[2], Msg({}, "m2418", {}));

    // One read holding everything.
    RecordReader one;
    QList<Record> got;
    one.feed(stream, [&](const Record &m) { got.append(m); });
    QCOMPARE(got, expected);
    QCOMPARE(one.pending(), 0);

    // One read per record.
    RecordReader each;
    got.clear();
    QByteArray rest = stream;
    while (!rest.isEmpty()) {
        // 0x1D can be searched for directly because no encoded field contains it. The stream ends
        // with that mark, so end is at least 1 and the loop gets shorter each time.
        const qsizetype end = rest.indexOf('\x1D') + 1;
        each.feed(rest.left(end), [&](const Record &m) { got.append(m); });
        // Each read stops right after an end mark, so nothing may be carried over.
        QCOMPARE(each.pending(), 0);
        rest.remove(0, end);
    }
    QCOMPARE(got, expected);
}

void TestRecord::readerCutAtEveryPosition()
{
    // Junk before the first record and a stray tail after the last one, too.
    const QByteArray stream = "xx\x01" + MixedStream()
        + "\x10\x1B"
          "c\x1Cunfinished";
    const QList<Record> expected = Receive(stream);
    // Still seven: the junk in front is skipped and the unfinished record at the end delivers
    // nothing.
    QCOMPARE(expected.size(), 7);

    // Both limits are included, so the first and the last round feed one empty read, which must
    // change nothing.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        RecordReader reader;
        QList<Record> got;
        auto keep = [&](const Record &m) { got.append(m); };
        reader.feed(stream.left(cut), keep);
        reader.feed(stream.mid(cut), keep);
        QVERIFY2(got == expected, qPrintable(QStringLiteral("cut at %1").arg(cut)));
        // Wherever the cut falls, the 14 bytes of the unfinished record remain, counted from its
        // start mark; the junk and the finished records are not kept.
        QCOMPARE(reader.pending(),
            qsizetype(strlen("\x10\x1B"
                             "c\x1Cunfinished")));
    }
}

void TestRecord::readerByteByByte()
{
    const QByteArray stream = MixedStream();
    RecordReader reader;
    QList<Record> got;
    // Nearly every read ends inside a record here, so the tail has to survive many feeds in a row
    // and not just one.
    for (char c : stream)
        reader.feed(QByteArray(1, c), [&](const Record &m) { got.append(m); });
    QCOMPARE(got, Receive(stream));
}

void TestRecord::readerTailIsBounded()
{
    RecordReader reader;
    QList<Record> got;
    auto keep = [&](const Record &m) { got.append(m); };

    // A peer that never ends its record: the carried bytes never exceed the bound.
    reader.feed("\x10\x1Bm", keep);
    const QByteArray chunk(100, 'z');
    qsizetype fed = 3;
    // Runs until the total passes MaxTail, so the last chunk is the one that crosses the bound.
    // The first 3 bytes are the two marks and the letter m.
    while (fed <= RecordReader::MaxTail) {
        reader.feed(chunk, keep);
        fed += chunk.size();
        QVERIFY(reader.pending() <= RecordReader::MaxTail);
    }
    // Crossing the bound empties the tail completely instead of cutting it to the bound, and the
    // reader goes on skipping this record.
    QCOMPARE(reader.pending(), 0);
    QVERIFY(got.isEmpty());

    // The over-long record is dropped whole, also its fields that arrive last; decoding
    // resumes with the record after its end mark.
    reader.feed("more\x1C"
                "late\x1D\x10\x1B"
                "y\x1D\x10\x1B"
                "f",
        keep);
    QCOMPARE(got, QList<Record> { Msg({}, "y", {}) });
    // The start mark, the command marker and f are carried, which shows that normal carrying is
    // back after the drop.
    QCOMPARE(reader.pending(), 3);
    reader.feed("12\x1D", keep);
    QCOMPARE(got, (QList<Record> { Msg({}, "y", {}), Msg({}, "f12", {}) }));
}

void TestRecord::readerTailAtTheBoundIsKept()
{
    RecordReader reader;
    QList<Record> got;
    auto keep = [&](const Record &m) { got.append(m); };

    // Exactly MaxTail carried bytes is still within the bound.
    const QByteArray head = "\x10\x1B"
                            "c\x1C";
    // The head counts toward the bound, so it is subtracted from the filling to land exactly on
    // MaxTail.
    reader.feed(head + QByteArray(RecordReader::MaxTail - head.size(), 'w'), keep);
    QCOMPARE(reader.pending(), RecordReader::MaxTail);
    reader.feed("\x1D", keep);
    // The carried bytes may be far more than the text can hold; decoding still cuts the text to
    // TextCapacity.
    QCOMPARE(got, QList<Record> { Msg({}, "c", QByteArray(TextCapacity, 'w')) });
    QCOMPARE(reader.pending(), 0);

    // One byte more is not.
    got.clear();
    reader.feed(head + QByteArray(RecordReader::MaxTail - head.size(), 'w'), keep);
    // This single byte takes the tail over the bound, and the whole record is given up, not just
    // the byte.
    reader.feed("w", keep);
    QCOMPARE(reader.pending(), 0);
    // The first end mark closes the dropped record and must not deliver even an empty one. The y
    // record behind it is decoded as usual.
    reader.feed("\x1D\x10\x1B"
                "y\x1D",
        keep);
    QCOMPARE(got, QList<Record> { Msg({}, "y", {}) });
}

void TestRecord::readerDropsHugeReadWithoutEnd()
{
    RecordReader reader;
    QList<Record> got;
    auto keep = [&](const Record &m) { got.append(m); };

    // A complete record, then one read's worth of a record that never ends.
    reader.feed("\x10\x1B"
                "y\x1D\x10\x1C"
            + QByteArray(1 << 20, 'q'),
        keep);
    // The complete record in front is delivered before the rest of the same read is judged too
    // long.
    QCOMPARE(got, QList<Record> { Msg({}, "y", {}) });
    QCOMPARE(reader.pending(), 0);
    // Another 65536 bytes of the same record arrive while it is being dropped, and none of them
    // may be stored.
    reader.feed(QByteArray(1 << 16, 'q'), keep);
    QCOMPARE(reader.pending(), 0);
    // m2418 comes before the end mark and so still belongs to the dropped record, although it
    // looks like a proper command. m1812 is the first one that may appear.
    reader.feed("\x1B"
                "m2418\x1D\x10\x1B"
                "m1812\x1D",
        keep);
    QCOMPARE(got, (QList<Record> { Msg({}, "y", {}), Msg({}, "m1812", {}) }));
}

void TestRecord::readerLongRecordInOneReadIsDecoded()
{
    // A record that arrives whole is decoded as receiveText would, whatever its length.
    const QByteArray text = "\x10" + QByteArray(5000, 'j')
        + "\x1B"
          "c\x1Clast\x1D";
    RecordReader reader;
    QList<Record> got;
    reader.feed(text, [&](const Record &m) { got.append(m); });
    // The 5000 bytes lie between the start mark and the first field marker, so they are discarded
    // as text outside a field and the fields after them count.
    QCOMPARE(got, QList<Record> { Msg({}, "c", "last") });
    QCOMPARE(got, Receive(text));
}

void TestRecord::readerReset()
{
    RecordReader reader;
    QList<Record> got;
    auto keep = [&](const Record &m) { got.append(m); };

    reader.feed("\x10\x1B"
                "m24",
        keep);
    // Two marks and the three characters of m24.
    QCOMPARE(reader.pending(), 5);
    reader.reset();
    QCOMPARE(reader.pending(), 0);
    // After the reset the cut command is forgotten, so this read is decoded like the start of a
    // new stream: 18 is skipped and just the text x arrives.
    reader.feed("18\x1Cx\x1D", keep);
    QCOMPARE(got, QList<Record> { Msg({}, {}, "x") });

    // Reset also ends the dropping of an over-long record.
    got.clear();
    reader.feed("\x10\x1C" + QByteArray(RecordReader::MaxTail + 1, 'q'), keep);
    // The read before went over the bound and left the reader dropping. If reset cleared just the
    // tail, the y record would be swallowed as the end of the dropped one.
    reader.reset();
    reader.feed("\x10\x1B"
                "y\x1D",
        keep);
    QCOMPARE(got, QList<Record> { Msg({}, "y", {}) });
}

void TestRecord::fuzzNeverYieldsUnsoundRecords()
{
    // The fixed seed makes each run produce the same streams, so a failing round can be repeated.
    QRandomGenerator rng(20261215);
    int compared = 0;
    const QByteArray base = MixedStream();
    // The framing marks, a few other control bytes including 31 and 0, and text bytes at the
    // edges. A brace list adds no terminator, so sizeof gives exactly the 13 entries.
    static const char interesting[]
        = { 0x10, 0x1A, 0x1B, 0x1C, 0x1D, 0x00, 0x09, 0x1F, ' ', 'a', '\x7F', '\xC0', '\xFF' };

    for (int round = 0; round < 400; ++round) {
        QByteArray stream;
        if (round % 2 == 0) {
            // Random bytes, weighted toward the framing bytes.
            const int length = int(rng.bounded(1, 3000));
            for (int i = 0; i < length; ++i) {
                // About one byte in three comes from the list above; evenly random bytes would
                // seldom form a record.
                stream.append(rng.bounded(3) == 0
                        ? interesting[rng.bounded(int(sizeof interesting))]
                        : char(rng.bounded(256)));
            }
        } else {
            // A valid stream with bytes flipped, inserted, deleted and runs repeated.
            stream = base;
            const int edits = int(rng.bounded(1, 20));
            // Deletions can use up the stream, and bounded needs a range that is not empty, so the
            // loop stops then.
            for (int i = 0; i < edits && !stream.isEmpty(); ++i) {
                const qsizetype at = qsizetype(rng.bounded(int(stream.size())));
                switch (rng.bounded(4)) {
                case 0:
                    stream[at] = char(rng.bounded(256));
                    break;
                case 1:
                    stream.insert(at, interesting[rng.bounded(int(sizeof interesting))]);
                    break;
                case 2:
                    // Takes out 1 to 5 bytes; near the end of the stream remove takes what is
                    // left.
                    stream.remove(at, 1 + rng.bounded(5));
                    break;
                default:
                    // Repeats a run of 1 to 399 bytes in place, which can double marks or whole
                    // records and stretch a record past the field capacities.
                    stream.insert(at, stream.mid(at, rng.bounded(1, 400)));
                    break;
                }
            }
        }

        const QList<Record> whole = Receive(stream);
        QString why;
        for (const Record &m : whole)
            QVERIFY2(fieldsSound(m, why), qPrintable(why));

        // Fed in random pieces the reader finds the same records, as long as no record is
        // longer than the bound.
        RecordReader reader;
        QList<Record> pieces;
        qsizetype at = 0;
        while (at < stream.size()) {
            // Pieces are 1 to 199 bytes long. The last may reach past the end, where mid returns
            // just the bytes that exist.
            const qsizetype n = qsizetype(rng.bounded(1, 200));
            reader.feed(stream.mid(at, n), [&](const Record &m) { pieces.append(m); });
            QVERIFY(reader.pending() <= RecordReader::MaxTail);
            at += n;
        }
        // Soundness is required in every round, also in those where the two lists are not compared
        // further down.
        for (const Record &m : pieces)
            QVERIFY2(fieldsSound(m, why), qPrintable(why));
        qsizetype longest = 0, start = 0;
        for (qsizetype i = 0; i < stream.size(); ++i) {
            if (stream[i] == '\x1D') {
                // Measures the bytes between one end mark and the next, junk outside fields
                // included, because the reader may have to carry those too. Bytes after the last
                // end mark are left out, as they deliver no record.
                longest = std::max(longest, i - start);
                start = i + 1;
            }
        }
        // With a longer stretch the reader may have dropped a record that receiveText still
        // decoded from the whole text, so the lists may rightly differ.
        if (longest <= RecordReader::MaxTail) {
            QVERIFY2(pieces == whole, qPrintable(QStringLiteral("round %1").arg(round)));
            ++compared;
        }
    }
    // Makes sure the comparison really took place in more than 300 of the 400 rounds; otherwise a
    // change to the streams or to MaxTail could switch it off unnoticed.
    QVERIFY2(compared > 300, qPrintable(QString::number(compared)));
}

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestRecord)
#include "tst_record.moc"
