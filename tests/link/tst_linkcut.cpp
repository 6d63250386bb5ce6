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
// A last test plays a whole game over a bad link: 5% of the packets lost each way (nft), with
// 300 ms of delay each way as well, from netem where the kernel has it and from the copies'
// own delaying proxies (tabla_linkcopy --delay) everywhere; nothing may fall out of step, be
// refused or end the session.
//
// Needs root and iproute2 (and nft or netem for the bad link); skipped with a message otherwise.
#include "linkcopyprocess.h"
#include "netcopies.h"
#include "netns.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

const QString LinkCopy = QStringLiteral(TABLA_LINKCOPY);

using Copy = LinkCopyProcess;

// How often the copy's player has acted, as last printed.
int acted(Copy &copy)
{
    const QStringList lines = copy.matching(QStringLiteral("acted "));
    return lines.isEmpty() ? 0 : lines.last().mid(6).toInt();
}

// Reads both copies until done() holds or the time is up; false when it is up.
bool watch(Copy &a, Copy &b, const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        a.process().waitForReadyRead(20);
        b.process().waitForReadyRead(20);
        a.readLines();
        b.readLines();
    }
    return true;
}

// The other copy's score line, seen from this side: "score W P w p" becomes "score w p W P".
QString mirroredScore(const QString &line)
{
    const QStringList f = line.split(u' ');
    if (f.size() != 5)
        return line;
    return QStringList { f[0], f[3], f[4], f[1], f[2] }.join(u' ');
}

} // namespace

class LinkCutTest : public QObject
{
    Q_OBJECT

private slots:
    void cutInTheMiddleOfAGame_data();
    void cutInTheMiddleOfAGame();
    void lossAndDelay_data();
    void lossAndDelay();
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
    QTest::newRow("long: found dead, held, resumed") << 10000 << 3000 << 30000 << true << false << any << 2;
    QTest::newRow("beyond the hold") << 10000 << 3000 << 3000 << true << true << any << 2;
    // Short cuts, bridged by TCP, at the moments that matter.
    QTest::newRow("a throw") << 1500 << 0 << 0 << false << false << QStringLiteral("throw") << 2;
    QTest::newRow("a move") << 1500 << 0 << 0 << false << false << QStringLiteral("move") << 2;
    QTest::newRow("a doubles chain") << 1500 << 0 << 0 << false << false << QStringLiteral("double") << 3;
    QTest::newRow("the end of a game") << 1500 << 0 << 0 << false << false << QStringLiteral("end") << 3;
    // Cuts at those moments long enough to be found dead: held, then resumed with a replay.
    QTest::newRow("a move, held") << 5000 << 1500 << 30000 << true << false << QStringLiteral("move") << 2;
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
    QString why;
    switch (ns.setUp(why)) {
    case Namespace::SetUp::Unavailable:
        QSKIP(qPrintable(QStringLiteral("no network namespace: ") + why));
    case Namespace::SetUp::Failed:
        QFAIL(qPrintable(why));
    case Namespace::SetUp::Ready:
        break;
    }
    const int port = freeBasePort();
    QVERIFY(port);
    QStringList options;
    if (deadLinkMs)
        options << QStringLiteral("--dead-link") << QString::number(deadLinkMs);
    if (holdMs)
        options << QStringLiteral("--hold") << QString::number(holdMs);

    Copy b;
    b.start(ns.commandInside(
        QStringList { LinkCopy, QString::number(port), QStringLiteral("--play"), QStringLiteral("2") }
        + options));
    Copy a;
    QVERIFY(watch(a, b, [&] { return b.printed(QStringLiteral("listening")); }, 10000));
    QStringList callerOptions { QStringLiteral("--game"), QString::number(game) };
    if (!moment.isEmpty())
        callerOptions << QStringLiteral("--stop-at") << moment;
    a.start(QStringList { LinkCopy, QString::number(port), QStringLiteral("--call"), ns.partnerAddress(),
                QStringLiteral("--play"), QStringLiteral("1") }
        + options + callerOptions);
    QVERIFY2(watch(a, b,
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
        QVERIFY(watch(a, b, [&] { return acted(a) >= 40 && acted(b) >= 40; }, 60000));
        QVERIFY(ns.setPartnerLinkUp(false, &why));
    } else {
        // The player waits at the moment; the link goes down, and then it acts.
        QVERIFY2(watch(a, b, [&] { return a.printed(stoppedLine); }, 120000),
            qPrintable((a.lines() + b.lines()).join(u'\n')));
        scoresBeforeA = a.count(QStringLiteral("score"));
        scoresBeforeB = b.count(QStringLiteral("score"));
        QVERIFY(ns.setPartnerLinkUp(false, &why));
        a.process().write("go\n");
    }
    watch(a, b, [] { return false; }, cutMs);
    // A dead link is found while it is down, also by the copy whose records wait unacknowledged.
    const bool heldDuringCut = a.printed(QStringLiteral("held")) && b.printed(QStringLiteral("held"));
    QVERIFY2(ns.setPartnerLinkUp(true, &why), qPrintable(why));
    QCOMPARE(heldDuringCut, held);
    const int actedA = acted(a);
    const int actedB = acted(b);

    const QString lost = QStringLiteral("warning ") + Connection::LinkLostText;
    if (ends) {
        QVERIFY2(watch(a, b, [&] { return a.printed(lost) && b.printed(lost); }, 15000),
            qPrintable((a.lines() + b.lines()).join(u'\n')));
        QVERIFY(a.printed(QStringLiteral("held")) && b.printed(QStringLiteral("held")));
        QVERIFY(a.printed(QStringLiteral("ended")) && b.printed(QStringLiteral("ended")));
        QVERIFY(!a.printed(QStringLiteral("resumed")) && !b.printed(QStringLiteral("resumed")));
        // The link is back, but the session stays over.
        watch(a, b, [] { return false; }, 2000);
        QCOMPARE(a.count(QStringLiteral("session")), 1);
        QCOMPARE(b.count(QStringLiteral("session")), 1);
        return;
    }

    // The game goes on: both players act on, and neither copy finds the other out of step.
    QVERIFY2(watch(a, b, [&] { return acted(a) >= actedA + 40 && acted(b) >= actedB + 40; }, 60000),
        qPrintable((a.lines() + b.lines()).join(u'\n')));
    if (moment == QLatin1String("end")) {
        // The game the cut ended is counted on both sides.
        QVERIFY2(watch(a, b,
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

void LinkCutTest::lossAndDelay_data()
{
    QTest::addColumn<QString>("loss");
    QTest::addColumn<int>("proxyDelayMs"); // both copies started with --delay
    // tc netem on both ends of the veth pair; the kernel may lack it (sch_netem).
    QTest::newRow("netem: 5% loss, 300 ms delay") << QStringLiteral("netem") << 0;
    // nft drops packets at random in the partner's namespace, going in and coming out.
    QTest::newRow("nft: 5% loss") << QStringLiteral("nft") << 0;
    // The same loss, and 300 ms each way from the copies' own delaying proxies, where the
    // kernel has no netem.
    QTest::newRow("nft: 5% loss, proxies: 300 ms delay") << QStringLiteral("nft") << 300;
}

void LinkCutTest::lossAndDelay()
{
    QFETCH(QString, loss);
    QFETCH(int, proxyDelayMs);
    Namespace ns(QStringLiteral("ld"));
    QString why;
    switch (ns.setUp(why)) {
    case Namespace::SetUp::Unavailable:
        QSKIP(qPrintable(QStringLiteral("no network namespace: ") + why));
    case Namespace::SetUp::Failed:
        QFAIL(qPrintable(why));
    case Namespace::SetUp::Ready:
        break;
    }
    QByteArray output;
    if (loss == QLatin1String("netem")) {
        const QString tc = QStandardPaths::findExecutable(QStringLiteral("tc"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
        if (tc.isEmpty())
            QSKIP("tc (iproute2) is not installed");
        const QStringList netem { QStringLiteral("root"), QStringLiteral("netem"), QStringLiteral("loss"),
            QStringLiteral("5%"), QStringLiteral("delay"), QStringLiteral("300ms") };
        if (runCommand(tc, QStringList { "qdisc", "add", "dev", ns.hereDevice() } + netem, &output) != 0)
            QSKIP(qPrintable(QStringLiteral("tc netem is not available here (the kernel lacks sch_netem?): ")
                + QString::fromUtf8(output).trimmed()));
        QCOMPARE(runCommand(Namespace::ip(),
                     QStringList { "netns", "exec", ns.name(), tc, "qdisc", "add", "dev", ns.thereDevice() } + netem,
                     &output),
            0);
    } else {
        const QString nft = QStandardPaths::findExecutable(QStringLiteral("nft"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
        if (nft.isEmpty())
            QSKIP("nft is not installed");
        const QStringList inside { "netns", "exec", ns.name(), nft };
        const QList<QStringList> rules {
            { "add", "table", "inet", "lossy" },
            { "add chain inet lossy in { type filter hook input priority 0; }" },
            { "add chain inet lossy out { type filter hook output priority 0; }" },
            { "add rule inet lossy in numgen random mod 100 < 5 drop" },
            { "add rule inet lossy out numgen random mod 100 < 5 drop" },
        };
        for (const QStringList &rule : rules) {
            if (runCommand(Namespace::ip(), inside + rule, &output) != 0)
                QSKIP(qPrintable(QStringLiteral("nft cannot drop packets here: ") + QString::fromUtf8(output).trimmed()));
        }
    }

    const int port = freeBasePort();
    QVERIFY(port);
    QStringList delay;
    if (proxyDelayMs)
        delay << QStringLiteral("--delay") << QString::number(proxyDelayMs);
    Copy b;
    b.start(ns.commandInside(
        QStringList { LinkCopy, QString::number(port), QStringLiteral("--play"), QStringLiteral("4") } + delay));
    Copy a;
    QVERIFY2(watch(a, b, [&] { return b.printed(QStringLiteral("listening")); }, 10000),
        qPrintable(b.lines().join(u'\n')));
    // Gulbara: no hitting, so a game of random players ends soon.
    a.start(QStringList { LinkCopy, QString::number(port), QStringLiteral("--call"), ns.partnerAddress(),
                QStringLiteral("--play"), QStringLiteral("3"), QStringLiteral("--game"), QStringLiteral("3") }
        + delay);
    QVERIFY2(watch(a, b,
                 [&] {
                     return a.printed(QStringLiteral("session two")) && b.printed(QStringLiteral("session two"));
                 },
                 30000),
        qPrintable((a.lines() + b.lines()).join(u'\n')));
    // A whole game: the score changes from the session's first line on both sides.
    QVERIFY2(watch(a, b,
                 [&] { return a.count(QStringLiteral("score")) >= 2 && b.count(QStringLiteral("score")) >= 2; },
                 240000),
        qPrintable((a.lines() + b.lines()).join(u'\n')));
    for (Copy *c : { &a, &b }) {
        QVERIFY2(!c->printed(QStringLiteral("warning")) && !c->printed(QStringLiteral("error"))
                && !c->printed(QStringLiteral("ended")) && !c->printed(QStringLiteral("held")),
            qPrintable(c->lines().join(u'\n')));
    }
    const QStringList scoresA = a.matching(QStringLiteral("score"));
    const QStringList scoresB = b.matching(QStringLiteral("score"));
    for (qsizetype i = 0; i < std::min(scoresA.size(), scoresB.size()); ++i)
        QCOMPARE(scoresA[i], mirroredScore(scoresB[i]));
    // Each direction went through a delay: the initiator's connection through the called
    // copy's proxy, the connection back through the initiator's.
    if (proxyDelayMs) {
        QVERIFY2(a.printed(QStringLiteral("proxied")) && b.printed(QStringLiteral("proxied")),
            qPrintable((a.lines() + b.lines()).join(u'\n')));
    }
}

QTEST_MAIN(LinkCutTest)
#include "tst_linkcut.moc"
