// The router code against a real router daemon: miniupnpd runs in network namespaces that the
// test makes for itself (a home network, its router and a partner outside; see
// tests/support/netns.sh), and the router code runs inside the home namespace as its own
// small program. Nothing here leaves those namespaces; where they cannot be made (not root, no
// iproute2, no miniupnpd), the test is skipped.
#include "linkcopyprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

// Both paths are fixed at build time through macros: the shell script that sets the namespaces up
// and takes them down, and the small program run inside the home namespace.
const QString NetnsScript = QStringLiteral(TABLA_NETNS_SCRIPT);
const QString Probe = QStringLiteral(TABLA_ROUTERPROBE);

// Runs a command to its end; its exit code, or -1 when it could not start or took too long.
int run(
    const QString &program, const QStringList &arguments, QString *output = nullptr, int ms = 20000)
{
    // Error output is merged into normal output, so a failing tool's own message reaches `output`
    // and can be shown in a skip reason. `output` is written only when the command finished in
    // time; after a failed start or a timeout it keeps its old value.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(ms)) {
        // The killed process is waited for as well, so that the local QProcess is not destroyed
        // while its child still runs.
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    // A crash also gives -1, because exitCode() means something only after a normal exit.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Reads a running process's output line by line until a line starts with `prefix`.
QString awaitLine(QProcess &process, QStringList &seen, const QString &prefix, int ms)
{
    // `seen` belongs to the caller and keeps every line read so far. Each call searches it from
    // the first line, so a line that came in during an earlier wait is still found, and a prefix
    // that matched before matches again at once. The whole trimmed line is returned, or an empty
    // string when time runs out or the process ends without it.
    QDeadlineTimer deadline(ms);
    int next = 0;
    while (true) {
        for (; next < seen.size(); ++next) {
            if (seen[next].startsWith(prefix))
                return seen[next];
        }
        // This check comes after the search, so the last lines of a process that has just ended
        // are still looked at before giving up.
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return {};
        // Waiting in slices of at most 200 ms lets the loop look at the deadline and the process
        // state regularly, even when nothing is printed.
        process.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        while (process.canReadLine())
            seen << QString::fromUtf8(process.readLine()).trimmed();
    }
}

} // namespace

// One set of namespaces serves the whole class, while the daemon is started by each test that
// needs a router and stopped after every test. The tests look at a mapping from up to three sides:
// the lines the probe prints, the router's nftables rules, and a TCP connection made from outside.
// The probe is steered through its standard input, where "off" unticks the box and end of input
// ends the program.
class TestRouterNetns : public QObject
{
    Q_OBJECT

private:
    QString m_tag;
    // Set only once the namespaces exist, so that the final cleanup does not take down what was
    // never made.
    bool m_made = false;
    QTemporaryDir m_dir;
    QProcess m_daemon;
    // Lines of the current daemon run only; they decide when the daemon is ready and explain a
    // failed test.
    QStringList m_daemonLog;

    // With the tag "tabla1234", ns("home") gives "tabla1234-home".
    QString ns(const char *which) const { return m_tag + QLatin1Char('-') + QLatin1String(which); }
    int inNamespace(
        const char *which, const QStringList &command, QString *output = nullptr, int ms = 20000)
    {
        return run(QStringLiteral("ip"),
            QStringList { QStringLiteral("netns"), QStringLiteral("exec"), ns(which) } + command,
            output, ms);
    }

    // miniupnpd as the router, speaking UPnP-IGD, NAT-PMP or both.
    bool startDaemon(bool upnp, bool natpmp)
    {
        const QString config = m_dir.filePath(QStringLiteral("miniupnpd.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QStringLiteral("ext_ifname=wan\n"
                                  "listening_ip=lan\n"
                                  "http_port=0\n"
                                  "enable_upnp=%1\n"
                                  "enable_natpmp=%2\n"
                                  "secure_mode=yes\n"
                                  "notify_interval=60\n"
                                  "uuid=3ad0a1c2-7e5b-4f1e-9a51-7ab1a0000001\n"
                                  "lease_file=%3\n"
                                  "allow 1024-65535 10.77.0.0/24 1024-65535\n"
                                  "deny 0-65535 0.0.0.0/0 0-65535\n")
                       .arg(upnp ? "yes" : "no", natpmp ? "yes" : "no",
                           m_dir.filePath(QStringLiteral("leases")))
                       .toUtf8());
        // Closing writes the buffered text out before the daemon opens the file.
        file.close();
        // Without this, the "listening" line of an earlier run would satisfy the wait below before
        // the new daemon is ready.
        m_daemonLog.clear();
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        // With -d miniupnpd stays in the foreground, so m_daemon holds the daemon itself and can
        // read its log and stop it.
        m_daemon.start(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("exec"), ns("router"),
                QStringLiteral("miniupnpd"), QStringLiteral("-d"), QStringLiteral("-f"), config,
                QStringLiteral("-P"), m_dir.filePath(QStringLiteral("miniupnpd.pid")) });
        // With both protocols on, only the NAT-PMP line is waited for.
        return waitForDaemonLine(
            natpmp ? QStringLiteral("Listening for NAT-PMP") : QStringLiteral("HTTP listening"));
    }
    bool waitForDaemonLine(const QString &text)
    {
        // The text may stand anywhere in a log line, unlike in awaitLine, which matches from the
        // start of the line.
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            for (const QString &line : m_daemonLog) {
                if (line.contains(text))
                    return true;
            }
            m_daemon.waitForReadyRead(200);
            while (m_daemon.canReadLine())
                m_daemonLog << QString::fromUtf8(m_daemon.readLine()).trimmed();
        }
        return false;
    }
    void stopDaemon() { tabla::testsupport::stopProcess(m_daemon, 5000); }

    // The router's forwarding rules, as the daemon wrote them into the firewall.
    QString forwardingRules()
    {
        QString out;
        inNamespace("router",
            { QStringLiteral("nft"), QStringLiteral("list"), QStringLiteral("ruleset") }, &out);
        return out;
    }
    // A partner outside connects to the router's public address.
    bool partnerReaches(int port)
    {
        // Opening bash's /dev/tcp path makes a TCP connection, and bash exits with 0 only if it
        // succeeds; no data is sent. A refused connection gives another code and one that hangs
        // for 5 s gives -1, so both count as not reached.
        return inNamespace("out",
                   { QStringLiteral("bash"), QStringLiteral("-c"),
                       QStringLiteral("exec 3<>/dev/tcp/11.77.0.1/%1").arg(port) },
                   nullptr, 5000)
            == 0;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so the tests themselves need not
        // check for root or tools again.
        if (::geteuid() != 0)
            QSKIP("network namespaces need root: the router test runs only as root");
        // The second search covers the system directories, which may be absent from PATH even for
        // root.
        for (const char *tool : { "ip", "nft", "miniupnpd", "bash" }) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()
                && QStandardPaths::findExecutable(
                    QLatin1String(tool), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") })
                       .isEmpty())
                QSKIP(qPrintable(
                    QStringLiteral("%1 is not installed (scripts/install-deps.sh installs it)")
                        .arg(QLatin1String(tool))));
        }
        QVERIFY(m_dir.isValid());
        // The process id keeps the namespace names of two simultaneous runs apart.
        m_tag = QStringLiteral("tabla%1").arg(QCoreApplication::applicationPid());
        QString output;
        if (run(QStringLiteral("sh"), { NetnsScript, QStringLiteral("up"), m_tag }, &output) != 0)
            QSKIP(qPrintable(
                QStringLiteral("network namespaces cannot be made here: ") + output.trimmed()));
        m_made = true;

        // The firewall chains the daemon fills: forwarding and the port mappings (DNAT).
        const QString rules = m_dir.filePath(QStringLiteral("router.nft"));
        QFile file(rules);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Both filtering and NAT accept by default, so an unmapped port is unreachable because
        // nothing redirects it to the home machine, not because a rule blocks it. Prerouting at
        // priority -100 runs before forward at 0, so the forward chain already sees the rewritten
        // home address.
        file.write("table inet filter {\n"
                   "  chain forward { type filter hook forward priority 0; policy accept; jump "
                   "miniupnpd; }\n"
                   "  chain miniupnpd { }\n"
                   "  chain prerouting { type nat hook prerouting priority -100; policy accept; "
                   "jump prerouting_miniupnpd; }\n"
                   "  chain prerouting_miniupnpd { }\n"
                   "  chain postrouting { type nat hook postrouting priority 100; policy accept; "
                   "jump postrouting_miniupnpd; }\n"
                   "  chain postrouting_miniupnpd { }\n"
                   "}\n");
        file.close();
        QCOMPARE(
            inNamespace("router", { QStringLiteral("nft"), QStringLiteral("-f"), rules }, &output),
            0);
    }

    void cleanupTestCase()
    {
        // The daemon goes first, since it runs inside the router namespace that the script then
        // takes down.
        stopDaemon();
        if (m_made)
            run(QStringLiteral("sh"), { NetnsScript, QStringLiteral("down"), m_tag });
    }

    // Runs after each data row too, so the next startDaemon() finds m_daemon idle and noRouter()
    // really has no router to find.
    void cleanup() { stopDaemon(); }

    // The box is ticked: the router forwards the port, a partner outside reaches the program
    // through the router's public address; unticked, the mapping is gone again.
    void mappingAddedAndRemoved_data()
    {
        QTest::addColumn<bool>("upnp");
        QTest::addColumn<bool>("natpmp");
        // The protocol name expected in the probe's "state Open" line; with both available it must
        // be UPnP.
        QTest::addColumn<QString>("method");
        QTest::newRow("UPnP-IGD") << true << false << "UPnP";
        QTest::newRow("NAT-PMP") << false << true << "NAT-PMP";
        QTest::newRow("both: UPnP-IGD first") << true << true << "UPnP";
    }
    void mappingAddedAndRemoved()
    {
        QFETCH(bool, upnp);
        QFETCH(bool, natpmp);
        QFETCH(QString, method);
        QVERIFY2(startDaemon(upnp, natpmp), qPrintable(m_daemonLog.join(u'\n')));
        const int port = 40000;
        // The control measurement: without it, a port that was reachable all along would make the
        // later success meaningless.
        QVERIFY(!partnerReaches(port));

        QProcess probe;
        QStringList lines;
        probe.start(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("exec"), ns("home"), Probe,
                QString::number(port) });
        const QString open = awaitLine(probe, lines, QStringLiteral("state Open"), 15000);
        QVERIFY2(!open.isEmpty(), qPrintable(lines.join(u'\n') + u'\n' + m_daemonLog.join(u'\n')));
        // The address after "state Open" is the router's public one, the same that
        // partnerReaches() connects to.
        QCOMPARE(open,
            QStringLiteral("state Open 11.77.0.1 Рутерът отвори порт 40000 (%1).").arg(method));
        // awaitLine stored this line in `lines` while it was looking for "state Open".
        QVERIFY(
            lines.contains(QStringLiteral("state Asking - Питам рутера да отвори порт 40000...")));

        const QString rules = forwardingRules();
        QVERIFY2(rules.contains(QStringLiteral("dport 40000"))
                && rules.contains(QStringLiteral("10.77.0.2")),
            qPrintable(rules));
        QVERIFY(partnerReaches(port));
        QVERIFY(!awaitLine(probe, lines, QStringLiteral("accepted 11.77.0.2"), 5000).isEmpty());

        probe.write("off\n");
        QVERIFY2(!awaitLine(
                     probe, lines, QStringLiteral("state Off - Портът в рутера е затворен."), 10000)
                      .isEmpty(),
            qPrintable(lines.join(u'\n')));
        // The rule is checked as well as the connection, because a failed connection alone could
        // also mean that the program had stopped listening.
        QVERIFY2(!forwardingRules().contains(QStringLiteral("dport 40000")),
            qPrintable(forwardingRules()));
        QVERIFY(!partnerReaches(port));

        probe.closeWriteChannel();
        QVERIFY(!awaitLine(probe, lines, QStringLiteral("ended"), 10000).isEmpty());
        QVERIFY(probe.waitForFinished(5000));
    }

    // The program ends with the port forwarded: the mapping is removed on the way out.
    void mappingRemovedAtTheEnd()
    {
        QVERIFY2(startDaemon(true, false), qPrintable(m_daemonLog.join(u'\n')));
        QProcess probe;
        QStringList lines;
        probe.start(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("exec"), ns("home"), Probe,
                QStringLiteral("40001") });
        QVERIFY2(!awaitLine(probe, lines, QStringLiteral("state Open"), 15000).isEmpty(),
            qPrintable(lines.join(u'\n')));
        QVERIFY(forwardingRules().contains(QStringLiteral("dport 40001")));
        // Input ends without an "off" before it, so the mapping is still open when the program
        // begins to leave.
        probe.closeWriteChannel();
        // The rules may be read only after the program has ended, as the removal happens on its
        // way out.
        QVERIFY(probe.waitForFinished(10000));
        QVERIFY2(!forwardingRules().contains(QStringLiteral("dport 40001")),
            qPrintable(forwardingRules()));
    }

    // No router answers: one quiet line, after the bounded search.
    void noRouter()
    {
        // No startDaemon() here: the namespaces and the network are up, but nothing on the router
        // answers UPnP or NAT-PMP.
        QProcess probe;
        QStringList lines;
        probe.start(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("exec"), ns("home"), Probe,
                QStringLiteral("40002") });
        const QString line = awaitLine(probe, lines, QStringLiteral("state NoRouter"), 15000);
        // If the search outlasts the 15 s wait, `line` is empty and this comparison fails.
        QCOMPARE(
            line, QStringLiteral("state NoRouter - Не намерих рутер, който да отваря портове."));
        probe.closeWriteChannel();
        QVERIFY(probe.waitForFinished(10000));
    }
};

// The guiless main creates a QCoreApplication, which is enough for QProcess and needs no display.
QTEST_GUILESS_MAIN(TestRouterNetns)
#include "tst_routernetns.moc"
