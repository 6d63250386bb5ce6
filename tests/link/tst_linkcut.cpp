// A real cut of the network in the middle of a game: one copy without windows (tabla_linkcopy)
// runs here, its partner in a network namespace joined to this one by a veth pair, both
// playing with random players; the namespace's end of the pair is taken down and brought up
// again. A short cut is bridged by TCP itself; a long one is found dead (keepalive and the
// bound on unacknowledged data), the session is held and comes back once the link does; a cut
// beyond the hold ends the session on both sides with the link-lost warning. Both copies check
// each other throughout (the referee, the position digest of every turn): a copy out of step
// would end the session with a warning.
//
// The long rows stand for minutes of a real outage in seconds: the copies are told to find a
// dead link after 3 s (instead of 30 s) and to hold for 30 s or 3 s (instead of two minutes),
// and the cut lasts 10 s, so found-dead < cut < hold, or hold-run-out < cut, as with the
// program's own times.
//
// Other rows cut the link at the moments where records matter most: the initiator's player is
// stopped just before it throws, moves, moves in the middle of a doubles chain or bears off its
// last checker, the link goes down, and only then does the player act, so that what it sends
// goes into the cut. After the link is back the game goes on in step (the referee and the
// digests of both copies would end the session otherwise) and the scores agree.
//
// Whole games over a lossy and slow link are tst_badlink's; cuts as long as real outages, with
// the program's own times, tst_longcut's.
//
// Needs root and iproute2; skipped with a message otherwise.
#include "linkcopyprocess.h"
#include "netcopies.h"
#include "netns.h"
#include "ui/linktexts.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

const QString LinkCopy = QStringLiteral(TABLA_LINKCOPY);

using Copy = LinkCopyProcess;

} // namespace

class LinkCutTest : public QObject
{
    Q_OBJECT

private slots:
    void cutInTheMiddleOfAGame_data();
    void cutInTheMiddleOfAGame();
};

void LinkCutTest::cutInTheMiddleOfAGame_data()
{
    QTest::addColumn<int>("cutMs");
    QTest::addColumn<int>("deadLinkMs"); // 0: the program's own
    QTest::addColumn<int>("holdMs"); // 0: the program's own
    QTest::addColumn<bool>("held"); // the session is found dead and held
    QTest::addColumn<bool>("ends"); // ... and ends with the warning
    QTest::addColumn<QString>("moment"); // where the initiator's player stops for the cut
    QTest::addColumn<int>("game"); // index into GameNames
    const QString any;
    QTest::newRow("1 s") << 1000 << 0 << 0 << false << false << any << 2;
    QTest::newRow("10 s") << 10000 << 0 << 0 << false << false << any << 2;
    QTest::newRow("long: found dead, held, resumed")
        << 10000 << 3000 << 30000 << true << false << any << 2;
    QTest::newRow("beyond the hold") << 10000 << 3000 << 3000 << true << true << any << 2;
    // Short cuts, bridged by TCP, at the moments that matter.
    QTest::newRow("a throw") << 1500 << 0 << 0 << false << false << QStringLiteral("throw") << 2;
    QTest::newRow("a move") << 1500 << 0 << 0 << false << false << QStringLiteral("move") << 2;
    QTest::newRow("a doubles chain")
        << 1500 << 0 << 0 << false << false << QStringLiteral("double") << 3;
    QTest::newRow("the end of a game")
        << 1500 << 0 << 0 << false << false << QStringLiteral("end") << 3;
    // 10 s at those moments: still bridged by TCP with the program's own times.
    QTest::newRow("10 s at a throw")
        << 10000 << 0 << 0 << false << false << QStringLiteral("throw") << 2;
    QTest::newRow("10 s at a move")
        << 10000 << 0 << 0 << false << false << QStringLiteral("move") << 2;
    QTest::newRow("10 s in a doubles chain")
        << 10000 << 0 << 0 << false << false << QStringLiteral("double") << 3;
    QTest::newRow("10 s at the end of a game")
        << 10000 << 0 << 0 << false << false << QStringLiteral("end") << 3;
    // Cuts at those moments long enough to be found dead: held, then resumed with a replay.
    QTest::newRow("a throw, held")
        << 5000 << 1500 << 30000 << true << false << QStringLiteral("throw") << 2;
    QTest::newRow("a move, held") << 5000 << 1500 << 30000 << true << false
                                  << QStringLiteral("move") << 2;
    QTest::newRow("a doubles chain, held")
        << 5000 << 1500 << 30000 << true << false << QStringLiteral("double") << 3;
    QTest::newRow("the end of a game, held")
        << 5000 << 1500 << 30000 << true << false << QStringLiteral("end") << 3;
}

void LinkCutTest::cutInTheMiddleOfAGame()
{
    QFETCH(int, cutMs);
    QFETCH(int, deadLinkMs);
    QFETCH(int, holdMs);
    QFETCH(bool, held);
    QFETCH(bool, ends);
    QFETCH(QString, moment);
    QFETCH(int, game);

    Namespace ns(QStringLiteral("lc"));
    TABLA_SET_UP_NAMESPACE(ns);
    QString why;
    const int port = freeBasePort();
    QVERIFY(port);
    QStringList options;
    if (deadLinkMs)
        options << QStringLiteral("--dead-link") << QString::number(deadLinkMs);
    if (holdMs)
        options << QStringLiteral("--hold") << QString::number(holdMs);

    Copy b;
    b.start(ns.commandInside(QStringList { LinkCopy, QString::number(port),
                                 QStringLiteral("--play"), QStringLiteral("2") }
        + options));
    Copy a;
    QVERIFY(watchCopies(
        a, b, [&] { return b.printed(QStringLiteral("listening")); }, 10000));
    QStringList callerOptions { QStringLiteral("--game"), QString::number(game) };
    if (!moment.isEmpty())
        callerOptions << QStringLiteral("--stop-at") << moment;
    a.start(QStringList { LinkCopy, QString::number(port), QStringLiteral("--call"),
                ns.partnerAddress(), QStringLiteral("--play"), QStringLiteral("1") }
        + options + callerOptions);
    QVERIFY2(watchCopies(
                 a, b,
                 [&] {
                     return a.printed(QStringLiteral("session two"))
                         && b.printed(QStringLiteral("session two"));
                 },
                 15000),
        qPrintable((a.lines() + b.lines()).join(u'\n')));

    const QString stoppedLine = QStringLiteral("moment ") + moment;
    int scoresBeforeA = 0;
    int scoresBeforeB = 0;
    if (moment.isEmpty()) {
        // In the middle of a game, while records are on their way.
        QVERIFY(watchCopies(
            a, b, [&] { return a.acted() >= 40 && b.acted() >= 40; }, 60000));
        QVERIFY(ns.setPartnerLinkUp(false, &why));
    } else {
        // The player waits at the moment; the link goes down, and then it acts.
        QVERIFY2(watchCopies(
                     a, b, [&] { return a.printed(stoppedLine); }, 120000),
            qPrintable((a.lines() + b.lines()).join(u'\n')));
        scoresBeforeA = a.count(QStringLiteral("score"));
        scoresBeforeB = b.count(QStringLiteral("score"));
        QVERIFY(ns.setPartnerLinkUp(false, &why));
        a.process().write("go\n");
    }
    watchCopies(
        a, b, [] { return false; }, cutMs);
    // A dead link is found while it is down, also by the copy whose records wait unacknowledged.
    const bool heldDuringCut
        = a.printed(QStringLiteral("held")) && b.printed(QStringLiteral("held"));
    QVERIFY2(ns.setPartnerLinkUp(true, &why), qPrintable(why));
    QCOMPARE(heldDuringCut, held);
    const int actedA = a.acted();
    const int actedB = b.acted();

    const QString lost = QStringLiteral("warning ") + LinkTexts::LinkLostText;
    if (ends) {
        QVERIFY2(watchCopies(
                     a, b, [&] { return a.printed(lost) && b.printed(lost); }, 15000),
            qPrintable((a.lines() + b.lines()).join(u'\n')));
        QVERIFY(a.printed(QStringLiteral("held")) && b.printed(QStringLiteral("held")));
        QVERIFY(a.printed(QStringLiteral("ended")) && b.printed(QStringLiteral("ended")));
        QVERIFY(!a.printed(QStringLiteral("resumed")) && !b.printed(QStringLiteral("resumed")));
        // The link is back, but the session stays over.
        watchCopies(
            a, b, [] { return false; }, 2000);
        QCOMPARE(a.count(QStringLiteral("session")), 1);
        QCOMPARE(b.count(QStringLiteral("session")), 1);
        return;
    }

    // The game goes on: both players act on, and neither copy finds the other out of step.
    QVERIFY2(watchCopies(
                 a, b, [&] { return a.acted() >= actedA + 40 && b.acted() >= actedB + 40; }, 60000),
        qPrintable((a.lines() + b.lines()).join(u'\n')));
    if (moment == QLatin1String("end")) {
        // The game the cut ended is counted on both sides.
        QVERIFY2(watchCopies(
                     a, b,
                     [&] {
                         return a.count(QStringLiteral("score")) > scoresBeforeA
                             && b.count(QStringLiteral("score")) > scoresBeforeB;
                     },
                     30000),
            qPrintable((a.lines() + b.lines()).join(u'\n')));
    }
    for (Copy *c : { &a, &b }) {
        QVERIFY2(!c->printed(QStringLiteral("warning")) && !c->printed(QStringLiteral("error"))
                && !c->printed(QStringLiteral("ended")),
            qPrintable(c->lines().join(u'\n')));
        QCOMPARE(c->printed(QStringLiteral("held")), held);
        QCOMPARE(c->printed(QStringLiteral("resumed")), held);
    }
    // The scores the two copies went through are the same, each seen from its own side.
    const QStringList scoresA = a.matching(QStringLiteral("score"));
    const QStringList scoresB = b.matching(QStringLiteral("score"));
    const qsizetype common = std::min(scoresA.size(), scoresB.size());
    for (qsizetype i = 0; i < common; ++i)
        QCOMPARE(scoresA[i], mirroredScore(scoresB[i]));
}

QTEST_MAIN(LinkCutTest)
#include "tst_linkcut.moc"
