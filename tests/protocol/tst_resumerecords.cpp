// The records of a resumed link as they are written and read back, and the malformed ones a
// partner (or a stranger) might send.
#include "protocol/resume.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::protocol;

namespace {

// Writes the records of a resumed link with the protocol's own functions and reads them back
// through parseResume, then hands parseResume malformed ones that it has to refuse. The first test
// also pins the exact command and text of some records, so a change made to writer and reader
// alike still shows. The second test runs once per row of its data table, and this helper builds
// its records by hand, without the writing functions.
Record record(const QByteArray &command, const QByteArray &text = {})
{
    Record r;
    r.setCommand(command);
    r.setText(text);
    return r;
}

// 32 bytes, so 64 lower-case hex digits in a record. The malformed rows below rely on that length
// and on its having letter digits.
const QByteArray Token = QByteArray::fromHex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

} // namespace

class ResumeRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void readBackAsWritten();
    void malformedAreRejected_data();
    void malformedAreRejected();
};

void ResumeRecordsTest::readBackAsWritten()
{
    const auto token = parseResume(resumeTokenRecord(Token));
    // The optional is tested first because it must hold a value before it is dereferenced;
    // std::get then throws if the record was read as another kind.
    QVERIFY(token && std::get<ResumeToken>(*token).token == Token);

    // 4294967295 is the largest quint32, so the received count is tried at its upper limit; the
    // row with 4294967296 is one past it.
    const Record request = resumeRequestRecord(4294967295u, 17, Token);
    QCOMPARE(request.command, QByteArray("rs4294967295/17"));
    const auto parsedRequest = parseResume(request);
    QVERIFY(parsedRequest);
    QCOMPARE(std::get<ResumeRequest>(*parsedRequest).received, 4294967295u);
    QCOMPARE(std::get<ResumeRequest>(*parsedRequest).sent, std::optional<quint32>(17));
    QCOMPARE(std::get<ResumeRequest>(*parsedRequest).token, Token);
    // The earlier form, without the sent count, is still read.
    const auto earlier = parseResume(record("rs5", Token.toHex()));
    QVERIFY(earlier);
    QCOMPARE(std::get<ResumeRequest>(*earlier).received, 5u);
    QVERIFY(!std::get<ResumeRequest>(*earlier).sent);

    const Record digest = resumeDigestRecord({ 12, 7, 0x00ab'cdef'0123'4567ull });
    QCOMPARE(digest.command, QByteArray("rd12/7"));
    // The hash is padded to 16 digits; without the leading zeros this one would have 14.
    QCOMPARE(digest.text, QByteArray("00abcdef01234567"));
    const auto parsedDigest = parseResume(digest);
    QVERIFY(parsedDigest);
    const auto &d = std::get<ResumeDigest>(*parsedDigest);
    QCOMPARE(d.sent, 12u);
    QCOMPARE(d.received, 7u);
    QCOMPARE(d.hash, std::optional<quint64>(0x00ab'cdef'0123'4567ull));

    // A digest may have no hash, and must then come back with an empty optional, not with a hash
    // of 0.
    const auto untracked = parseResume(resumeDigestRecord({ 3, 0, std::nullopt }));
    QVERIFY(untracked && !std::get<ResumeDigest>(*untracked).hash);
    QVERIFY(std::holds_alternative<ResumeUnknown>(*parseResume(resumeUnknownRecord())));
    QVERIFY(std::holds_alternative<ResumeQuit>(*parseResume(resumeQuitRecord())));
    // No letter of the original protocol is taken for one of these.
    for (const char *command : { "a", "c", "f21", "m1/3/2", "n65", "o", "s", "t", "y", "e", "zq0", "d0" })
        QVERIFY2(!isResumeRecord(record(command)), command);
}

void ResumeRecordsTest::malformedAreRejected_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("text");
    const QByteArray hex = Token.toHex();
    QTest::newRow("request without a number") << QByteArray("rs") << hex;
    QTest::newRow("request with a sign") << QByteArray("rs-1") << hex;
    QTest::newRow("request beyond 32 bits") << QByteArray("rs4294967296") << hex;
    // 62 digits are still valid hex for 31 whole bytes, so the length alone is wrong.
    QTest::newRow("request with a short token") << QByteArray("rs3") << hex.left(62);
    QTest::newRow("request with capital hex") << QByteArray("rs3") << hex.toUpper();
    QTest::newRow("request without a token") << QByteArray("rs3") << QByteArray();
    QTest::newRow("request with an empty sent count") << QByteArray("rs3/") << hex;
    QTest::newRow("request with a sent count not a number") << QByteArray("rs3/x") << hex;
    QTest::newRow("request with two sent counts") << QByteArray("rs3/4/5") << hex;
    QTest::newRow("request without a received count") << QByteArray("rs/4") << hex;
    QTest::newRow("token with a number") << QByteArray("rt1") << hex;
    // The length is right at 64, so the digits themselves have to be checked.
    QTest::newRow("token not hex") << QByteArray("rt") << QByteArray(64, 'g');
    QTest::newRow("digest without a slash") << QByteArray("rd12") << QByteArray("-");
    QTest::newRow("digest with one count") << QByteArray("rd/7") << QByteArray("-");
    QTest::newRow("digest hash too short") << QByteArray("rd1/2") << QByteArray("abc");
    // 16 characters, as in a full hash, with only the last one wrong: a check that stops early
    // would miss it.
    QTest::newRow("digest hash not hex") << QByteArray("rd1/2") << QByteArray("0123456789abcdeX");
    QTest::newRow("unknown with a tail") << QByteArray("rn1") << QByteArray();
    QTest::newRow("quit with a tail") << QByteArray("rqx") << QByteArray();
    QTest::newRow("unknown letter") << QByteArray("rz") << QByteArray();
    QTest::newRow("bare r") << QByteArray("r") << QByteArray();
}

void ResumeRecordsTest::malformedAreRejected()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, text);
    QVERIFY(!parseResume(record(command, text)));
}

QTEST_MAIN(ResumeRecordsTest)
#include "tst_resumerecords.moc"
