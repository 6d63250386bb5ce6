// Chat lines and names in UTF-8 over real TCP on 127.0.0.1: between two copies that both
// announce "utf1" every letter arrives as it was typed, names too; towards a copy that speaks
// only the original records the bytes are Windows-1251 as ever, and the local player is told
// once per session which letters the partner read replaced; a partner's ill-formed UTF-8 is
// shown as replacement marks and plain text, and UTF-8 records nobody agreed to are ignored.
#include "fakepartner.h"
#include "netcopies.h"
#include "protocol/utf8text.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;
using protocol::Feature;
using protocol::FeatureSet;
using protocol::Replacement;

Q_DECLARE_METATYPE(QList<tabla::protocol::Replacement>)

namespace {

const QString Tabla = GameNames[2];
const QString Line = QStringLiteral("Дай ѝ зара. Ѝ 😀");
const QString LineInWindows1251 = QStringLiteral("Дай и зара. И ?");
const QList<Replacement> LineReplaced { { QStringLiteral("ѝ"), QStringLiteral("и") },
    { QStringLiteral("Ѝ"), QStringLiteral("И") }, { QStringLiteral("😀"), QStringLiteral("?") } };

// The commands of the records a copy received whose command starts with prefix.
QList<Record> receivedWith(const NetCopy &copy, const char *prefix)
{
    QList<Record> out;
    for (const Record &r : copy.received) {
        if (r.command.startsWith(prefix))
            out << r;
    }
    return out;
}

bool hasWideRecords(const NetCopy &copy)
{
    return !receivedWith(copy, "w").isEmpty();
}

// Both copies make their opening throws and tick until the copy that speaks the extensions has
// settled its session on the original records (its partner's first game record came, or its
// own went out first).
bool settleOnOriginalRecords(NetPair &pair, const std::function<bool()> &settled)
{
    pair.a().engine.throwIfDue();
    pair.b().engine.throwIfDue();
    return waitFor([&] {
        pair.tick();
        return settled();
    });
}

FeatureSet utf8Only()
{
    FeatureSet features;
    features.insert(Feature::Utf8);
    return features;
}

} // namespace

class Utf8LinkTest : public QObject
{
    Q_OBJECT

private slots:
    void bothAnnounceLinesAndNamesArriveWhole();
    void originalPartnerReadsWindows1251_data();
    void originalPartnerReadsWindows1251();
    void nameTowardsOriginalPartnerIsToldOnce_data();
    void nameTowardsOriginalPartnerIsToldOnce();
    void partnersUtf8IsReadStrictly_data();
    void partnersUtf8IsReadStrictly();
};

void Utf8LinkTest::bothAnnounceLinesAndNamesArriveWhole()
{
    NetPair pair;
    NetCopy &a = pair.a();
    NetCopy &b = pair.b();
    a.engine.setOfferedFeatures(FeatureSet::all());
    b.engine.setOfferedFeatures(FeatureSet::all());
    const QString nameA = QStringLiteral("Ѝва 😀");
    const QString nameB = QStringLiteral("Zoë");
    a.ui.name = nameA;
    b.ui.name = nameB;
    QVERIFY(pair.start());
    QVERIFY(pair.connect(Tabla));
    QVERIFY(waitFor([&] {
        return a.engine.agreedFeatures().has(Feature::Utf8)
            && b.engine.agreedFeatures().has(Feature::Utf8);
    }));

    // The handshake carried each name in Windows-1251; its UTF-8 form followed and is shown.
    QVERIFY(waitFor([&] {
        return b.engine.partnerDisplayName() == nameA && a.engine.partnerDisplayName() == nameB;
    }));
    QCOMPARE(fromWire(b.engine.partnerName()), QStringLiteral("Ива ?"));
    QCOMPARE(b.engine.view().partnerLabel, nameA);
    QCOMPARE(b.engine.view().caption,
        Tabla + QStringLiteral(" (черни) Играя с ") + nameA
            + QStringLiteral("    F1 - упътване, F2 - Чат"));
    QCOMPARE(a.engine.view().partnerLabel, nameB);
    QCOMPARE(receivedWith(b, "wn").size(), 1);
    QCOMPARE(receivedWith(b, "wn")[0].text, nameA.toUtf8());

    // The line goes whole both ways, as UTF-8 in "wc" and never as "c".
    QCOMPARE(a.engine.sendChat(Line), QStringList { Line });
    QCOMPARE(b.engine.sendChat(Line), QStringList { Line });
    QVERIFY(waitFor(
        [&] { return b.host.partnerLines.size() == 1 && a.host.partnerLines.size() == 1; }));
    QCOMPARE(b.host.partnerLines, QStringList { Line });
    QCOMPARE(a.host.partnerLines, QStringList { Line });
    QCOMPARE(receivedWith(b, "wc").size(), 1);
    QCOMPARE(receivedWith(b, "wc")[0].text, Line.toUtf8());
    QVERIFY(receivedWith(b, "c").isEmpty());

    // 300 Cyrillic letters are 600 bytes: three records, shown as sent.
    const QString longLine = QStringLiteral("добра игра ").repeated(27) + QStringLiteral("!!!");
    const QStringList pieces = a.engine.sendChat(longLine);
    QCOMPARE(pieces.size(), 3);
    QCOMPARE(pieces.join(QString()), longLine);
    QVERIFY(waitFor([&] { return b.host.partnerLines.size() == 4; }));
    QCOMPARE(b.host.partnerLines.mid(1), pieces);

    // Nothing was replaced, so neither player is told anything.
    QVERIFY(a.host.replacedLetters.isEmpty());
    QVERIFY(b.host.replacedLetters.isEmpty());
}

void Utf8LinkTest::originalPartnerReadsWindows1251_data()
{
    QTest::addColumn<bool>("initiatorSpeaks");
    QTest::newRow("the initiator speaks utf1") << true;
    QTest::newRow("the partner speaks utf1") << false;
}

void Utf8LinkTest::originalPartnerReadsWindows1251()
{
    QFETCH(bool, initiatorSpeaks);
    NetPair pair;
    NetCopy &speaker = initiatorSpeaks ? pair.a() : pair.b();
    NetCopy &original = initiatorSpeaks ? pair.b() : pair.a();
    speaker.engine.setOfferedFeatures(FeatureSet::all());
    QVERIFY(pair.start());
    QVERIFY(pair.connect(Tabla));

    QCOMPARE(speaker.engine.sendChat(Line), QStringList { LineInWindows1251 });
    QVERIFY(waitFor([&] { return original.host.partnerLines.size() == 1; }));
    QCOMPARE(original.host.partnerLines, QStringList { LineInWindows1251 });
    // The bytes are today's: one "c" record in Windows-1251, as a copy without the extensions
    // writes it, and nothing of the UTF-8 records.
    const QList<Record> chat = receivedWith(original, "c");
    QCOMPARE(chat.size(), 1);
    QCOMPARE(chat[0], protocol::chatRecord(Line));
    QCOMPARE(encodeRecord(chat[0]),
        QByteArray("\x10\x1B"
                   "c\x1C\xC4\xE0\xE9 \xE8 \xE7\xE0\xF0\xE0. \xC8 ?\x1D"));
    QVERIFY(!hasWideRecords(original));

    // The speaker's player is told once what the partner read in place of its letters.
    QCOMPARE(speaker.host.replacedLetters, QList<QList<Replacement>> { LineReplaced });
    QCOMPARE(speaker.engine.sendChat(QStringLiteral("ѝ още веднъж 🙂")),
        QStringList { QStringLiteral("и още веднъж ?") });
    QVERIFY(waitFor([&] { return original.host.partnerLines.size() == 2; }));
    QCOMPARE(speaker.host.replacedLetters.size(), 1);

    // The original copy's lines reach the speaker as ever.
    original.engine.sendChat(QStringLiteral("Добре, „ура“ — 5 €"));
    QVERIFY(waitFor([&] { return speaker.host.partnerLines.size() == 1; }));
    QCOMPARE(speaker.host.partnerLines, QStringList { QStringLiteral("Добре, „ура“ — 5 €") });
    QVERIFY(original.host.replacedLetters.isEmpty());
    QVERIFY(!hasWideRecords(speaker));
}

void Utf8LinkTest::nameTowardsOriginalPartnerIsToldOnce_data()
{
    QTest::addColumn<bool>("initiatorSpeaks");
    QTest::newRow("the initiator speaks utf1") << true;
    QTest::newRow("the partner speaks utf1") << false;
}

void Utf8LinkTest::nameTowardsOriginalPartnerIsToldOnce()
{
    QFETCH(bool, initiatorSpeaks);
    NetPair pair;
    NetCopy &speaker = initiatorSpeaks ? pair.a() : pair.b();
    NetCopy &original = initiatorSpeaks ? pair.b() : pair.a();
    speaker.engine.setOfferedFeatures(FeatureSet::all());
    speaker.ui.name = QStringLiteral("Ѝва");
    QVERIFY(pair.start());
    QVERIFY(pair.connect(Tabla));
    // Until the session has settled, the speaker cannot know what its partner reads.
    QVERIFY(speaker.host.replacedLetters.isEmpty());
    QVERIFY(settleOnOriginalRecords(pair, [&] { return !speaker.host.replacedLetters.isEmpty(); }));

    QCOMPARE(fromWire(original.engine.partnerName()), QStringLiteral("Ива"));
    QCOMPARE(original.engine.partnerDisplayName(), QStringLiteral("Ива"));
    QCOMPARE(speaker.host.replacedLetters,
        (QList<QList<Replacement>> { { { QStringLiteral("Ѝ"), QStringLiteral("И") } } }));
    // Once per session: a chat line that loses letters later says nothing more.
    speaker.engine.sendChat(Line);
    QVERIFY(waitFor([&] { return original.host.partnerLines.size() == 1; }));
    QCOMPARE(speaker.host.replacedLetters.size(), 1);
    QVERIFY(!hasWideRecords(original));
}

void Utf8LinkTest::partnersUtf8IsReadStrictly_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("the partner announced utf1") << true;
    QTest::newRow("the partner announced nothing of it") << false;
}

void Utf8LinkTest::partnersUtf8IsReadStrictly()
{
    QFETCH(bool, announced);
    FakeSession s;
    s.a.engine.setOfferedFeatures(FeatureSet::all());
    const QString opened = s.open(Tabla);
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    FeatureSet features;
    features.insert(Feature::Digest);
    s.fake.send(protocol::announcementRecord(announced ? utf8Only() : features));
    QVERIFY(waitFor(
        [&] { return s.a.engine.agreedFeatures() == (announced ? utf8Only() : features); }));

    auto wide = [](const char *command, const QByteArray &bytes) {
        Record r;
        r.setCommand(command);
        r.setText(bytes);
        return encodeRecord(r);
    };
    // A name with an ill-formed byte and markup, then a second name, which is not taken.
    s.fake.send(wide("wn", QByteArray("\xFF<b>") + QStringLiteral("Ѝ").toUtf8() + "</b>"));
    s.fake.send(wide("wn", QStringLiteral("Друг").toUtf8()));
    // An overlong form, a direction override, and 400 bytes of Cyrillic in one field.
    s.fake.send(wide("wc",
        QByteArray("a\xC0\xAF"
                   "b\xE2\x80\xAE"
                   "c")));
    s.fake.send(QByteArray("\x10\x1Bwc\x1C") + QString(200, u'я').toUtf8() + "\x1D");
    // A record of the original protocol after them shows that everything before it was taken.
    s.fake.send(makeRecord("c", QStringLiteral("край")));
    QVERIFY(waitFor([&] { return s.a.host.partnerLines.contains(QStringLiteral("край")); }));

    const QString mark(QChar(0xFFFD));
    if (announced) {
        QCOMPARE(s.a.host.partnerLines,
            (QStringList { QStringLiteral("a") + mark + mark + QStringLiteral("b c"),
                QString(127, u'я') + mark, QStringLiteral("край") }));
        const QString name = mark + QStringLiteral("<b>Ѝ</b>");
        QCOMPARE(s.a.engine.partnerDisplayName(), name);
        QCOMPARE(s.a.engine.view().partnerLabel, name);
    } else {
        QCOMPARE(s.a.host.partnerLines, QStringList { QStringLiteral("край") });
        QCOMPARE(s.a.engine.partnerDisplayName(), QStringLiteral("Фалшив"));
    }
    QVERIFY(s.a.engine.sessionActive());
    QVERIFY(s.a.ui.warnings.isEmpty());
}

QTEST_MAIN(Utf8LinkTest)
#include "tst_utf8link.moc"
