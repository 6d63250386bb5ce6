// The extension records: the announcement's list of features, and the dice and digest records
// as they are written and read, including the malformed ones a partner might send.
#include "protocol/extension.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::protocol;

namespace {

// The game name stays empty here, because the rows below vary just the command and the text.
Record record(const QByteArray &command, const QByteArray &text = {})
{
    Record r;
    r.setCommand(command);
    r.setText(text);
    return r;
}

// 32 bytes, written as 64 hex digits. The same value serves as commitment hash and as secret, and
// its hex form fills the text of the malformed rows.
const QByteArray Secret
    = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which fill the table for
// the test of the same name. That test body then runs once per row.
class ExtensionTest : public QObject
{
    Q_OBJECT

private slots:
    void announcementNames_data();
    void announcementNames();
    void recordsReadBackAsWritten();
    void malformedRecordsAreRejected_data();
    void malformedRecordsAreRejected();
    void originalLettersAreNotExtensionRecords();
};

void ExtensionTest::announcementNames_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("dice");
    QTest::addColumn<bool>("digest");
    QTest::addColumn<bool>("one");
    QTest::newRow("both") << QByteArray("dice1 digest1") << true << true << false;
    QTest::newRow("all three") << QByteArray("dice1 digest1 one1") << true << true << true;
    QTest::newRow("one connection alone") << QByteArray("one1") << false << false << true;
    // Neither the order of the names nor leading, doubled or trailing blanks may change the
    // result.
    QTest::newRow("other order, extra blanks")
        << QByteArray("  digest1   dice1 ") << true << true << false;
    QTest::newRow("unknown names are skipped")
        << QByteArray("heartbeat2 dice1 resume7") << true << false << false;
    // The digit belongs to the name, so dice2 does not switch on Dice, while digest1 beside it
    // still counts.
    QTest::newRow("a later version of a feature is another feature")
        << QByteArray("dice2 digest1 one2") << false << true << false;
    // Guards against a substring search, which would find all three names in this one word.
    QTest::newRow("names are whole words")
        << QByteArray("dice1digest1one1") << false << false << false;
    // An announcement without names is still a valid Announcement, just one with an empty feature
    // set.
    QTest::newRow("empty") << QByteArray() << false << false << false;
}

void ExtensionTest::announcementNames()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, dice);
    QFETCH(bool, digest);
    QFETCH(bool, one);
    const auto parsed = parseExtension(record("e", text));
    // The alternative is checked before std::get, which throws if the variant holds another type.
    QVERIFY(parsed && std::holds_alternative<Announcement>(*parsed));
    const FeatureSet features = std::get<Announcement>(*parsed).features;
    QCOMPARE(features.has(Feature::Dice), dice);
    QCOMPARE(features.has(Feature::Digest), digest);
    QCOMPARE(features.has(Feature::OneConnection), one);
}

void ExtensionTest::recordsReadBackAsWritten()
{
    // Pins the exact spelling and order of the names on the wire, so a feature added to all() has
    // to be added to this string too.
    QCOMPARE(announcementRecord(FeatureSet::all()).text,
        QByteArray("dice1 digest1 one1 resume1 beat1 utf1"));
    QCOMPARE(announcementRecord(FeatureSet::all()).command, QByteArray("e"));
    QVERIFY(FeatureSet::fromWire("beat1").has(Feature::Beat));
    QCOMPARE(beatRecord().command, QByteArray("b"));
    QVERIFY(isExtensionRecord(beatRecord()));
    const auto beat = parseExtension(beatRecord());
    QVERIFY(beat && std::holds_alternative<Beat>(*beat));

    // The number follows the letters zc directly in decimal, so 12 gives the command zc12.
    const Record commit = diceCommitRecord(12, Secret);
    QCOMPARE(commit.command, QByteArray("zc12"));
    const auto c = parseExtension(commit);
    QVERIFY(c && std::holds_alternative<DiceCommit>(*c));
    QCOMPARE(std::get<DiceCommit>(*c).number, 12u);
    QCOMPARE(std::get<DiceCommit>(*c).hash, Secret);

    // Zero is a valid number and must not be taken for a missing one.
    const auto q = parseExtension(diceRequestRecord(0));
    QVERIFY(q && std::holds_alternative<DiceRequest>(*q));
    QCOMPARE(std::get<DiceRequest>(*q).number, 0u);

    const auto p = parseExtension(diceContributionRecord(7, Secret));
    QVERIFY(p && std::holds_alternative<DiceContribution>(*p));
    QCOMPARE(std::get<DiceContribution>(*p).secret, Secret);

    // 4000000000 is above 2147483647, so the number survives only if it is read as unsigned
    // 32-bit.
    const auto r = parseExtension(diceRevealRecord(4000000000u, Secret));
    QVERIFY(r && std::holds_alternative<DiceReveal>(*r));
    QCOMPARE(std::get<DiceReveal>(*r).number, 4000000000u);

    Digest digest;
    // The leading zeros matter: the hash is written as 16 digits, and the command below starts
    // with d00ab. The score ends in 255, the largest value the parser takes.
    digest.hash = 0x00ab00cd00ef0012ULL;
    digest.score = { 1, 0, 2, 3, 6, 5, 0, 255 };
    digest.positionText = "tabla 24:m2 1:p2";
    const Record d = digestRecord(digest);
    // The position text is absent from the command, so it has to travel in another field of the
    // record.
    QCOMPARE(d.command, QByteArray("d00ab00cd00ef0012/1,0,2,3,6,5,0,255"));
    const auto back = parseExtension(d);
    QVERIFY(back && std::holds_alternative<Digest>(*back));
    QCOMPARE(std::get<Digest>(*back).hash, digest.hash);
    QCOMPARE(std::get<Digest>(*back).score, digest.score);
    QCOMPARE(std::get<Digest>(*back).positionText, digest.positionText);
    // The longest of them still fits the record's fields.
    QVERIFY(d.command.size() <= CommandCapacity);

    const Record one = oneConnectionRecord();
    QCOMPARE(one.command, QByteArray("u"));
    QVERIFY(one.text.isEmpty());
    const auto u = parseExtension(one);
    QVERIFY(u && std::holds_alternative<OneConnection>(*u));
}

void ExtensionTest::malformedRecordsAreRejected_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("text");
    const QByteArray hex = Secret.toHex();
    QTest::newRow("commitment without number") << QByteArray("zc") << hex;
    QTest::newRow("number with a letter") << QByteArray("zc1a") << hex;
    QTest::newRow("negative number") << QByteArray("zr-1") << hex;
    // 4294967296 is 2 to the power 32, one above the largest number allowed. It has ten digits, as
    // 4294967295 does, so a check of the length alone would let it pass.
    QTest::newRow("number above 32 bits") << QByteArray("zq4294967296") << QByteArray();
    // The value is just 1, but eleven digits are refused whatever they add up to.
    QTest::newRow("number of eleven digits") << QByteArray("zq00000000001") << QByteArray();
    QTest::newRow("secret one digit short") << QByteArray("zp3") << hex.left(63);
    // Swapping the first digit for g keeps the length at 64, so the bad digit is the sole reason
    // to reject.
    QTest::newRow("secret with a non-hex digit")
        << QByteArray("zr3") << QByteArray(hex).replace(0, 1, "g");
    QTest::newRow("unknown dice record") << QByteArray("zx3") << hex;
    QTest::newRow("digest without score") << QByteArray("d00ab00cd00ef0012") << QByteArray();
    QTest::newRow("digest with seven numbers")
        << QByteArray("d00ab00cd00ef0012/1,2,3,4,5,6,7") << QByteArray();
    QTest::newRow("digest with a score above 255")
        << QByteArray("d00ab00cd00ef0012/1,2,3,4,5,6,7,256") << QByteArray();
    // Seven commas make eight places, but the second is empty; counting separators is not enough.
    QTest::newRow("digest with an empty number")
        << QByteArray("d00ab00cd00ef0012/1,,3,4,5,6,7,8") << QByteArray();
    QTest::newRow("one-connection switch with a suffix") << QByteArray("u1") << QByteArray();
    QTest::newRow("beat with an argument") << QByteArray("b1") << QByteArray();
    QTest::newRow("empty name in UTF-8") << QByteArray("wn") << QByteArray();
    QTest::newRow("UTF-8 chat with a suffix") << QByteArray("wc1") << QByteArray("x");
    QTest::newRow("unknown UTF-8 record") << QByteArray("wx") << QByteArray("x");
    QTest::newRow("digest hash with upper case letters")
        << QByteArray("d00AB00cd00ef0012/0,0,0,0,0,0,0,0") << QByteArray();
}

void ExtensionTest::malformedRecordsAreRejected()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, text);
    const Record r = record(command, text);
    // A malformed record still counts as an extension record by its command; it is parseExtension
    // that turns it down.
    QVERIFY(isExtensionRecord(r));
    QVERIFY(!parseExtension(r));
}

void ExtensionTest::originalLettersAreNotExtensionRecords()
{
    // An empty command is in the list as well, so the check must cope with having no first letter.
    for (const char *command : { "a", "c", "f52", "n52", "m24186", "o41ynny", "s", "t", "y", "" })
        QVERIFY2(!isExtensionRecord(record(command)), command);
}

QTEST_GUILESS_MAIN(ExtensionTest)
#include "tst_extension.moc"
