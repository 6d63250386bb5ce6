// Whole games over a bad link between real copies: one copy without windows (tabla_linkcopy)
// runs here, its partner in a network namespace joined to this one by a veth pair, both
// playing with random players, while the link loses 5% of the packets and adds 300 ms each
// way: by netem where the kernel has it, and by VDE's wirefilter on the Ethernet frames
// between the two ends of the veth pair (wirefilter.h), over two connections and over the
// initiator's one (the partner's connections out are dropped); 5% lost each way by nft alone,
// and with the copies' own delaying proxies (tabla_linkcopy --delay) for the delay. Both
// copies check each other throughout (the referee, the position digest of every turn): a
// record lost, played twice or out of order would end the session with a warning. Nothing may
// be held, refused or ended; the game ends and is counted the same on both sides.
//
// Needs root and iproute2 (and netem, vde2 or nft for the bad link); skipped with a message
// otherwise.
#include "linkcopyprocess.h"
#include "netcopies.h"
#include "netns.h"
#include "wirefilter.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

const QString LinkCopy = QStringLiteral(TABLA_LINKCOPY);

using Copy = LinkCopyProcess;

} // namespace

class BadLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void lossAndDelay_data();
    void lossAndDelay();
};

void BadLinkTest::lossAndDelay_data()
{
    QTest::addColumn<QString>("path"); // what makes the link bad
    QTest::addColumn<int>("proxyDelayMs"); // both copies started with --delay
    QTest::addColumn<bool>("oneConnection"); // the partner cannot connect back
    QTest::addColumn<int>("game"); // index into GameNames
    constexpr int gulbara = 3;
    constexpr int chelebi = 5;
    // tc netem on both ends of the veth pair; the kernel may lack it (sch_netem).
    QTest::newRow("netem: 5% loss, 300 ms delay")
        << QStringLiteral("netem") << 0 << false << gulbara;
    // nft drops packets at random in the partner's namespace, going in and coming out.
    QTest::newRow("nft: 5% loss") << QStringLiteral("nft") << 0 << false << gulbara;
    // The same loss, and 300 ms each way from the copies' own delaying proxies.
    QTest::newRow("nft: 5% loss, proxies: 300 ms delay")
        << QStringLiteral("nft") << 300 << false << gulbara;
    // What netem would do, on the Ethernet frames between the two ends (VDE's wirefilter):
    // 5% lost and 300 ms added in each direction. Over two connections, and over the
    // initiator's one when the partner's connections out are dropped.
    QTest::newRow("wirefilter: 5% loss, 300 ms each way, two connections")
        << QStringLiteral("wirefilter") << 0 << false << gulbara;
    QTest::newRow("wirefilter: 5% loss, 300 ms each way, one connection")
        << QStringLiteral("wirefilter") << 0 << true << chelebi;
}

namespace {

// How long a connection to a closed port of address takes to be refused, at best of a few
// tries: the round trip of the link. (A plain socket: a QTcpSocket that is refused takes two
// round trips to say so.)
int refusalMs(const QString &address)
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    if (::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr) != 1)
        return -1;
    int best = -1;
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QElapsedTimer timer;
        timer.start();
        const bool refused = ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0
            && errno == ECONNREFUSED;
        const int ms = int(timer.elapsed());
        ::close(fd);
        if (refused)
            best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// Runs nft inside the namespace with each of rules; false, with why, at the first it refuses.
bool nftInside(const Namespace &ns, const QList<QStringList> &rules, QString *why)
{
    const QString nft = QStandardPaths::findExecutable(
        QStringLiteral("nft"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
    if (nft.isEmpty()) {
        *why = QStringLiteral("nft is not installed");
        return false;
    }
    QByteArray output;
    for (const QStringList &rule : rules) {
        if (runCommand(
                Namespace::ip(), QStringList { "netns", "exec", ns.name(), nft } + rule, &output)
            != 0) {
            *why = QStringLiteral("nft %1: %2")
                       .arg(rule.join(u' '), QString::fromUtf8(output).trimmed());
            return false;
        }
    }
    return true;
}

} // namespace

void BadLinkTest::lossAndDelay()
{
    QFETCH(QString, path);
    QFETCH(int, proxyDelayMs);
    QFETCH(bool, oneConnection);
    QFETCH(int, game);
    Namespace ns(QStringLiteral("ld"));
    TABLA_SET_UP_NAMESPACE(ns);
    QString why;
    QByteArray output;
    WireFilter wire;
    if (path == QLatin1String("netem")) {
        const QString tc = QStandardPaths::findExecutable(
            QStringLiteral("tc"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
        if (tc.isEmpty())
            QSKIP("tc (iproute2) is not installed");
        const QStringList netem { QStringLiteral("root"), QStringLiteral("netem"),
            QStringLiteral("loss"), QStringLiteral("5%"), QStringLiteral("delay"),
            QStringLiteral("300ms") };
        if (runCommand(tc, QStringList { "qdisc", "add", "dev", ns.hereDevice() } + netem, &output)
            != 0)
            QSKIP(qPrintable(
                QStringLiteral("tc netem is not available here (the kernel lacks sch_netem?): ")
                + QString::fromUtf8(output).trimmed()));
        QCOMPARE(runCommand(Namespace::ip(),
                     QStringList {
                         "netns", "exec", ns.name(), tc, "qdisc", "add", "dev", ns.thereDevice() }
                         + netem,
                     &output),
            0);
    } else if (path == QLatin1String("wirefilter")) {
        if (WireFilter::switchProgram().isEmpty() || WireFilter::filterProgram().isEmpty())
            QSKIP("vde_switch and wirefilter are not installed (Debian's vde2; "
                  "scripts/install-deps.sh installs it)");
        QVERIFY2(wire.insert(ns, 300, 5, &why), qPrintable(why));
        // The round trip went through the delay both ways (a lost try only takes longer).
        const int roundTrip = refusalMs(ns.partnerAddress());
        qInfo("round trip through the wire filter: %d ms", roundTrip);
        QVERIFY2(roundTrip >= 2 * 300 - 10, qPrintable(QString::number(roundTrip)));
    } else {
        const QList<QStringList> rules {
            { "add", "table", "inet", "lossy" },
            { "add chain inet lossy in { type filter hook input priority 0; }" },
            { "add chain inet lossy out { type filter hook output priority 0; }" },
            { "add rule inet lossy in numgen random mod 100 < 5 drop" },
            { "add rule inet lossy out numgen random mod 100 < 5 drop" },
        };
        if (!nftInside(ns, rules, &why))
            QSKIP(qPrintable(QStringLiteral("nft cannot drop packets here: ") + why));
    }
    if (oneConnection) {
        // The partner cannot connect out: its connection back is dropped unanswered, as by a
        // router in front of the initiator, and the initiator's one connection carries all.
        const QList<QStringList> rules {
            { "add", "table", "inet", "onelink" },
            { "add chain inet onelink out { type filter hook output priority 0; }" },
            { "add rule inet onelink out tcp flags & (syn | ack) == syn drop" },
        };
        QVERIFY2(nftInside(ns, rules, &why), qPrintable(why));
    }

    const int port = freeBasePort();
    QVERIFY(port);
    QStringList delay;
    if (proxyDelayMs)
        delay << QStringLiteral("--delay") << QString::number(proxyDelayMs);
    Copy b;
    b.start(ns.commandInside(QStringList { LinkCopy, QString::number(port),
                                 QStringLiteral("--play"), QStringLiteral("4") }
        + delay));
    Copy a;
    QVERIFY2(watchCopies(
                 a, b, [&] { return b.printed(QStringLiteral("listening")); }, 10000),
        qPrintable(b.lines().join(u'\n')));
    // Gulbara and Chelebi: no hitting, so a game of random players ends soon.
    a.start(QStringList { LinkCopy, QString::number(port), QStringLiteral("--call"),
                ns.partnerAddress(), QStringLiteral("--play"), QStringLiteral("3"),
                QStringLiteral("--game"), QString::number(game) }
        + delay);
    const QString session
        = oneConnection ? QStringLiteral("session one") : QStringLiteral("session two");
    QVERIFY2(watchCopies(
                 a, b, [&] { return a.printed(session) && b.printed(session); }, 30000),
        qPrintable((a.lines() + b.lines()).join(u'\n')));
    // A whole game: the score changes from the session's first line on both sides.
    QVERIFY2(watchCopies(
                 a, b,
                 [&] {
                     return a.count(QStringLiteral("score")) >= 2
                         && b.count(QStringLiteral("score")) >= 2;
                 },
                 240000),
        qPrintable((a.lines() + b.lines()).join(u'\n')));
    for (Copy *c : { &a, &b }) {
        QVERIFY2(!c->printed(QStringLiteral("warning")) && !c->printed(QStringLiteral("error"))
                && !c->printed(QStringLiteral("ended")) && !c->printed(QStringLiteral("held"))
                && c->count(QStringLiteral("session")) == 1,
            qPrintable((a.lines() + QStringList { QStringLiteral("--") } + b.lines()).join(u'\n')));
    }
    const QStringList scoresA = a.matching(QStringLiteral("score"));
    const QStringList scoresB = b.matching(QStringLiteral("score"));
    for (qsizetype i = 0; i < std::min(scoresA.size(), scoresB.size()); ++i)
        QCOMPARE(scoresA[i], mirroredScore(scoresB[i]));
    // The game went through doubles chains, with their records over the bad link.
    qInfo("doubles played: %d and %d", int(a.count(QStringLiteral("chained"))),
        int(b.count(QStringLiteral("chained"))));
    QVERIFY2(a.printed(QStringLiteral("chained")) || b.printed(QStringLiteral("chained")),
        qPrintable((a.lines() + b.lines()).join(u'\n')));
    // Each direction went through a delay: the initiator's connection through the called
    // copy's proxy, the connection back through the initiator's.
    if (proxyDelayMs) {
        QVERIFY2(a.printed(QStringLiteral("proxied")) && b.printed(QStringLiteral("proxied")),
            qPrintable((a.lines() + b.lines()).join(u'\n')));
    }
}

QTEST_MAIN(BadLinkTest)
#include "tst_badlink.moc"
