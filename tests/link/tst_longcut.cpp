// Cuts of the link as long as real outages, with the program's own times: a dead link is found
// after 30 s (keepalive, the bound on unacknowledged records, the pulse) and the session is
// held for two minutes. As in tst_linkcut, one copy without windows (tabla_linkcopy) runs
// here, its partner in a network namespace joined to this one by a veth pair, both playing
// with random players, and the namespace's end of the pair is taken down.
//
// A cut of 100 s in the middle of a doubles chain (the initiator's player stops there, the
// link goes down, and only then does it move, so that its records go into the cut): both
// copies find the link dead, hold the session, and once the link is back the game goes on in
// step, the scores the same. A cut that outlasts the hold: each copy ends the session with
// the link-lost warning two minutes after it began to hold, and it stays over when the link
// comes back.
//
// These take minutes (the rows of tst_linkcut stand for them in seconds, with shortened
// times); they are a test of their own so that they run beside the others.
//
// Needs root and iproute2; skipped with a message otherwise.
#include "linkcopyprocess.h"
#include "netcopies.h"
#include "netns.h"
#include "ui/linktexts.h"

#include <QElapsedTimer>
#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

const QString LinkCopy = QStringLiteral(TABLA_LINKCOPY);

using Copy = LinkCopyProcess;

QString both(Copy &a, Copy &b)
{
    return (a.lines() + QStringList { QStringLiteral("--") } + b.lines()).join(u'\n');
}

} // namespace

class LongCutTest : public QObject
{
    Q_OBJECT

private slots:
    void longCut_data();
    void longCut();
};

void LongCutTest::longCut_data()
{
    QTest::addColumn<int>("cutMs"); // 0: until both sessions have ended
    QTest::addColumn<QString>("moment"); // where the initiator's player stops for the cut
    QTest::addColumn<int>("game"); // index into GameNames
    constexpr int plain = 2;
    constexpr int gulbara = 3;
    QTest::newRow("100 s in a doubles chain: held, resumed")
        << 100000 << QStringLiteral("double") << gulbara;
    QTest::newRow("beyond the two minutes' hold: ended with the warning")
        << 0 << QString() << plain;
}

void LongCutTest::longCut()
{
    QFETCH(int, cutMs);
    QFETCH(QString, moment);
    QFETCH(int, game);

    Namespace ns(QStringLiteral("lo"));
    TABLA_SET_UP_NAMESPACE(ns);
    QString why;
    const int port = freeBasePort();
    QVERIFY(port);
    Copy b;
    b.start(ns.commandInside(QStringList {
        LinkCopy, QString::number(port), QStringLiteral("--play"), QStringLiteral("2") }));
    Copy a;
    QVERIFY(watchCopies(
        a, b, [&] { return b.printed(QStringLiteral("listening")); }, 10000));
    QStringList callerOptions { QStringLiteral("--game"), QString::number(game) };
    if (!moment.isEmpty())
        callerOptions << QStringLiteral("--stop-at") << moment;
    a.start(QStringList { LinkCopy, QString::number(port), QStringLiteral("--call"),
                ns.partnerAddress(), QStringLiteral("--play"), QStringLiteral("1") }
        + callerOptions);
    QVERIFY2(watchCopies(
                 a, b,
                 [&] {
                     return a.printed(QStringLiteral("session two"))
                         && b.printed(QStringLiteral("session two"));
                 },
                 15000),
        qPrintable(both(a, b)));

    if (moment.isEmpty()) {
        QVERIFY(watchCopies(
            a, b, [&] { return a.acted() >= 40 && b.acted() >= 40; }, 60000));
        QVERIFY(ns.setPartnerLinkUp(false, &why));
    } else {
        QVERIFY2(watchCopies(
                     a, b, [&] { return a.printed(QStringLiteral("moment ") + moment); }, 120000),
            qPrintable(both(a, b)));
        QVERIFY(ns.setPartnerLinkUp(false, &why));
        a.process().write("go\n");
    }
    QElapsedTimer sinceCut;
    sinceCut.start();
    const QString lost = QStringLiteral("warning ") + LinkTexts::LinkLostText;

    if (cutMs == 0) {
        // When each copy began to hold, and when its session ended.
        qint64 heldAt[2] = { -1, -1 };
        qint64 lostAt[2] = { -1, -1 };
        Copy *copies[2] = { &a, &b };
        const bool ended = watchCopies(
            a, b,
            [&] {
                for (int i = 0; i < 2; ++i) {
                    if (heldAt[i] < 0 && copies[i]->printed(QStringLiteral("held")))
                        heldAt[i] = sinceCut.elapsed();
                    if (lostAt[i] < 0 && copies[i]->printed(lost))
                        lostAt[i] = sinceCut.elapsed();
                }
                return lostAt[0] >= 0 && lostAt[1] >= 0 && a.printed(QStringLiteral("ended"))
                    && b.printed(QStringLiteral("ended"));
            },
            Connection::DefaultDeadLinkMs + Connection::DefaultHoldTimeMs + 30000);
        QVERIFY2(ns.setPartnerLinkUp(true, &why), qPrintable(why));
        QVERIFY2(ended, qPrintable(both(a, b)));
        for (int i = 0; i < 2; ++i) {
            qInfo("copy %d: held %lld ms after the cut, ended %lld ms after the cut", i, heldAt[i],
                lostAt[i]);
            // Found dead within about the program's time, and held for the two minutes.
            QVERIFY(heldAt[i] >= 0);
            QVERIFY2(heldAt[i] <= Connection::DefaultDeadLinkMs + 5000,
                qPrintable(QString::number(heldAt[i])));
            const qint64 hold = lostAt[i] - heldAt[i];
            QVERIFY2(hold >= Connection::DefaultHoldTimeMs - 1000
                    && hold <= Connection::DefaultHoldTimeMs + 5000,
                qPrintable(QString::number(hold)));
            QVERIFY(!copies[i]->printed(QStringLiteral("resumed")));
        }
        // The link is back, but the session stays over.
        watchCopies(
            a, b, [] { return false; }, 3000);
        QCOMPARE(a.count(QStringLiteral("session")), 1);
        QCOMPARE(b.count(QStringLiteral("session")), 1);
        return;
    }

    watchCopies(
        a, b, [] { return false; }, cutMs);
    // Both found the link dead during the cut and hold the session: nothing ended.
    const bool heldDuringCut
        = a.printed(QStringLiteral("held")) && b.printed(QStringLiteral("held"));
    const bool endedDuringCut
        = a.printed(QStringLiteral("ended")) || b.printed(QStringLiteral("ended"));
    QVERIFY2(ns.setPartnerLinkUp(true, &why), qPrintable(why));
    QVERIFY2(heldDuringCut && !endedDuringCut, qPrintable(both(a, b)));
    QVERIFY2(watchCopies(
                 a, b,
                 [&] {
                     return a.printed(QStringLiteral("resumed"))
                         && b.printed(QStringLiteral("resumed"));
                 },
                 30000),
        qPrintable(both(a, b)));
    qInfo("resumed %lld ms after the cut began", sinceCut.elapsed());
    // The game goes on: both players act on, and neither copy finds the other out of step.
    const int actedA = a.acted();
    const int actedB = b.acted();
    QVERIFY2(watchCopies(
                 a, b, [&] { return a.acted() >= actedA + 40 && b.acted() >= actedB + 40; }, 60000),
        qPrintable(both(a, b)));
    for (Copy *c : { &a, &b }) {
        QVERIFY2(!c->printed(QStringLiteral("warning")) && !c->printed(QStringLiteral("error"))
                && !c->printed(QStringLiteral("ended")) && c->count(QStringLiteral("session")) == 1
                && c->count(QStringLiteral("held")) == 1,
            qPrintable(both(a, b)));
    }
    const QStringList scoresA = a.matching(QStringLiteral("score"));
    const QStringList scoresB = b.matching(QStringLiteral("score"));
    for (qsizetype i = 0; i < std::min(scoresA.size(), scoresB.size()); ++i)
        QCOMPARE(scoresA[i], mirroredScore(scoresB[i]));
}

QTEST_MAIN(LongCutTest)
#include "tst_longcut.moc"
