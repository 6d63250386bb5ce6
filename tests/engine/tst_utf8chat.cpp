// Chat lines and names in UTF-8 between two engines wired record by record: the UTF-8 records
// go only where both copies announced "utf1", a name that lost letters in the handshake
// follows in UTF-8 and replaces the shown one, and the notice of replaced letters comes once
// per session, again in the next one.
#include "enginepair.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::testsupport;
using protocol::Feature;
using protocol::FeatureSet;
using protocol::Replacement;

namespace {

// Two engines with recording hosts are connected in an EnginePair, and the tests compare what each
// copy sent, what its partner was shown and which replacements were reported. One test runs the
// same names and chat line through several combinations of announced features; the other keeps one
// pair through two sessions. Records from sendChat() reach the other side only when deliver() is
// called.
const QString Tabla = GameNames[2];
// Three characters here have no place in Windows-1251: both accented letters and the emoji. The
// narrow form is therefore "Дай и зара. И ?", with one question mark for the emoji although
// QString stores it as two code units.
const QString Line = QStringLiteral("Дай ѝ зара. Ѝ 😀");

FeatureSet allBut(Feature feature)
{
    FeatureSet features = FeatureSet::all();
    features.remove(feature);
    return features;
}

FeatureSet only(Feature feature)
{
    FeatureSet features;
    features.insert(feature);
    return features;
}

// Keeps the order of sending and returns an empty list when the command never went out, so callers
// can check for absence as well as count.
QList<Record> sentWith(const RecordingHost &host, const QByteArray &command)
{
    QList<Record> out;
    for (const Record &r : host.sent) {
        if (r.command == command)
            out << r;
    }
    return out;
}

} // namespace

class Utf8ChatTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot of the same name without "_data" and runs that slot once
    // per row.
    void wideRecordsOnlyWhereBothAnnounced_data();
    void wideRecordsOnlyWhereBothAnnounced();
    void replacedLettersToldOncePerSession();
};

void Utf8ChatTest::wideRecordsOnlyWhereBothAnnounced_data()
{
    QTest::addColumn<FeatureSet>("offeredA");
    QTest::addColumn<FeatureSet>("offeredB");
    QTest::addColumn<bool>("wide");
    QTest::newRow("both announce everything") << FeatureSet::all() << FeatureSet::all() << true;
    // Shows that utf1 needs no other feature beside it; the last row shows the reverse, that all
    // the others together do not replace it.
    QTest::newRow("both announce utf1 alone") << only(Feature::Utf8) << only(Feature::Utf8) << true;
    QTest::newRow("the partner speaks the original records")
        << FeatureSet::all() << FeatureSet() << false;
    QTest::newRow("the initiator speaks the original records")
        << FeatureSet() << FeatureSet::all() << false;
    QTest::newRow("the partner announces everything else")
        << FeatureSet::all() << allBut(Feature::Utf8) << false;
}

void Utf8ChatTest::wideRecordsOnlyWhereBothAnnounced()
{
    QFETCH(FeatureSet, offeredA);
    QFETCH(FeatureSet, offeredB);
    QFETCH(bool, wide);
    EnginePair p;
    // The offers must be in place before connect(), whose handshake settles the agreed set.
    p.a.setOfferedFeatures(offeredA);
    p.b.setOfferedFeatures(offeredB);
    p.hostA.name = QStringLiteral("Ѝва");
    p.hostB.name = QStringLiteral("Борис"); // nothing lost: no name record follows
    p.connect(Tabla);
    QVERIFY(p.a.sessionActive() && p.b.sessionActive());
    QCOMPARE(p.a.agreedFeatures().has(Feature::Utf8), wide);
    QCOMPARE(p.b.agreedFeatures().has(Feature::Utf8), wide);

    // The handshake carries the name in Windows-1251 either way.
    QCOMPARE(p.b.partnerName(), toWire(QStringLiteral("Ива")));
    // With utf1 the later "wn" record restores "Ѝва"; without it the handshake's "Ива" stays on
    // show.
    QCOMPARE(p.b.partnerDisplayName(), wide ? QStringLiteral("Ѝва") : QStringLiteral("Ива"));
    QCOMPARE(p.b.view().partnerLabel, p.b.partnerDisplayName());
    QCOMPARE(sentWith(p.hostA, "wn").size(), wide ? 1 : 0);
    QVERIFY(sentWith(p.hostB, "wn").isEmpty());
    QCOMPARE(p.a.partnerDisplayName(), QStringLiteral("Борис"));

    const QString partnerReads = wide ? Line : QStringLiteral("Дай и зара. И ?");
    // sendChat() returns the text as the partner will read it, so the sender sees any replacements
    // too.
    QCOMPARE(p.a.sendChat(Line), QStringList { partnerReads });
    QCOMPARE(p.b.sendChat(Line), QStringList { partnerReads });
    p.deliver();
    QCOMPARE(p.hostB.partnerLines, QStringList { partnerReads });
    QCOMPARE(p.hostA.partnerLines, QStringList { partnerReads });
    const Record chat = p.hostA.lastSent();
    QCOMPARE(chat.command, wide ? QByteArray("wc") : QByteArray("c"));
    QCOMPARE(chat.text, wide ? Line.toUtf8() : toWire(Line));
    // A notice is expected exactly when the line went out narrow.
    QCOMPARE(p.hostA.replacedLetters.isEmpty(), wide);
    QCOMPARE(p.hostB.replacedLetters.isEmpty(), wide);
}

void Utf8ChatTest::replacedLettersToldOncePerSession()
{
    EnginePair p;
    p.connect(Tabla);
    const QList<Replacement> lineReplaced { { QStringLiteral("ѝ"), QStringLiteral("и") },
        { QStringLiteral("Ѝ"), QStringLiteral("И") },
        { QStringLiteral("😀"), QStringLiteral("?") } };

    p.a.sendChat(QStringLiteral("Добре дошъл")); // nothing replaced: nothing told
    QVERIFY(p.hostA.replacedLetters.isEmpty());
    p.a.sendChat(Line);
    QCOMPARE(p.hostA.replacedLetters, QList<QList<Replacement>> { lineReplaced });
    // The Latin ë is also missing from Windows-1251, yet the count stays at 1 because this session
    // has had its notice.
    p.a.sendChat(QStringLiteral("Zoë"));
    QCOMPARE(p.hostA.replacedLetters.size(), 1);
    // Each copy tells its own player.
    p.b.sendChat(QStringLiteral("🙂"));
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    QCOMPARE(p.hostB.replacedLetters,
        (QList<QList<Replacement>> { { { QStringLiteral("🙂"), QStringLiteral("?") } } }));

    // The next session tells again, on both sides.
    p.connect(Tabla);
    QVERIFY(p.a.sessionActive() && p.b.sessionActive());
    p.a.sendChat(QStringLiteral("ѝ"));
    p.b.sendChat(QStringLiteral("ѝ"));
    // The host's list runs on across sessions, so one notice from each makes 2.
    QCOMPARE(p.hostA.replacedLetters.size(), 2);
    QCOMPARE(p.hostA.replacedLetters.last(),
        (QList<Replacement> { { QStringLiteral("ѝ"), QStringLiteral("и") } }));
    QCOMPARE(p.hostB.replacedLetters.size(), 2);
}

// No widgets are used, so a main without a GUI application is enough.
QTEST_GUILESS_MAIN(Utf8ChatTest)
#include "tst_utf8chat.moc"
