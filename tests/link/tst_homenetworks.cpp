// Two copies across home networks made of network namespaces (tests/support/netns.sh, and one
// more namespace behind a second router):
//
//   home 10.77.0.2 / fd00:77::2 --- router 10.77.0.1 | 11.77.0.1 --- out 11.77.0.2 / fd00:78::2
//                                   (NAT, UPnP as a row asks)       (a router itself:) |
//                                                                   far 12.77.0.2 behind out
//
// Each row runs two copies without windows (tabla_linkcopy) and says what must come of it:
// a session over two connections or over one, or no session and what each copy says.
// Needs root, iproute2 and nft (miniupnpd for the UPnP row); skipped with a message otherwise.
#include "linkcopyprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <unistd.h>

namespace {

// Runs each row of scenario_data over one shared set of network namespaces, which initTestCase
// builds once and cleanupTestCase removes. A row loads its own firewall into the router, starts
// the daemon if it needs one, starts the called copy, and starts the caller only once the other
// listens. The verdict comes from the lines both copies print, matched against the row's
// expectations. The firewall has to be loaded before the daemon starts, because loading it wipes
// the ruleset and creates the chains the daemon fills.
const QString NetnsScript = QStringLiteral(TABLA_NETNS_SCRIPT);
const QString LinkCopy = QStringLiteral(TABLA_LINKCOPY);
// Both copies can use the same port because each runs in a network namespace of its own. The
// NatDropping rule and the range allowed to miniupnpd depend on it too.
constexpr int Port = 40000;

// What the link says (the program's own texts; the copies print them).
const QString ConnectFailed
    = QStringLiteral("warning Невалиден IP адрес или партньорът не е стартирал играта!");
// These texts are matched against the start of printed lines, so the leading "note" or "warning"
// belongs to them, and a changed wording in the program must be changed here as well.
const QString PartnerMustCall = QStringLiteral("note Партньорът не може да бъде достигнат.");
const QString CallBackFailed = QStringLiteral("note Партньорът се свърза, но не стигнах обратно");

// Blocks until the command ends and returns its exit code, or -1 if it did not start, crashed or
// ran longer than ms. When it does not start or runs too long, output is left as it was.
int run(const QStringList &command, QString *output = nullptr, int ms = 20000)
{
    QProcess process;
    // Error text goes into the same output, because callers show it as the reason for a failure or
    // a skip.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(ms)) {
        // The killed process is waited for, so that the QProcess is not destroyed while it still
        // runs.
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Looks in PATH first and then in the two sbin directories, which PATH may leave out.
bool installed(const char *tool)
{
    return !QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()
        || !QStandardPaths::findExecutable(
                QLatin1String(tool), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") })
                .isEmpty();
}

// One copy in a namespace, and the lines it printed.
class Copy : public tabla::testsupport::LinkCopyProcess
{
public:
    // Puts the namespace and the port in front of the row's arguments, giving "ip netns exec <ns>
    // <LinkCopy> 40000 <arguments>".
    void start(const QString &ns, const QStringList &arguments)
    {
        LinkCopyProcess::start(QStringList { QStringLiteral("ip"), QStringLiteral("netns"),
                                   QStringLiteral("exec"), ns, LinkCopy, QString::number(Port) }
            + arguments);
    }
};

// NatDropping is Nat plus a silent drop of calls to the router's own port; NatUpnp has the same
// rules as Nat and differs only by the running daemon.
enum class Router { Routes, Nat, NatDropping, NatUpnp };

} // namespace

// QTest needs the type registered to carry it in a data column, and the macro has to stand outside
// any namespace.
Q_DECLARE_METATYPE(Router)

class TestHomeNetworks : public QObject
{
    Q_OBJECT

private:
    // Prefix of every namespace name, made from the process id so that two runs at once do not
    // collide.
    QString m_tag;
    // Set only after the script has succeeded, so that cleanup takes down only what exists.
    bool m_made = false;
    // Kept apart from m_made because "far" is created here and not by the script, so it is deleted
    // separately.
    bool m_farMade = false;
    // Holds the rule files and the daemon's configuration, leases and pid file; it is deleted
    // together with the test object.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    bool m_haveMiniupnpd = false;

    // With process id 1234, "out" becomes "thn1234-out".
    QString ns(const char *which) const { return m_tag + QLatin1Char('-') + QLatin1String(which); }
    int in(const char *which, const QStringList &command, QString *output = nullptr)
    {
        return run(QStringList { QStringLiteral("ip"), QStringLiteral("netns"),
                       QStringLiteral("exec"), ns(which) }
                + command,
            output);
    }
    // Returns an empty string on success and a message otherwise. The arguments are split at each
    // single space, so they can hold neither quoted values nor double spaces.
    QString ip(const QString &arguments)
    {
        QString output;
        if (run(QStringList { QStringLiteral("ip") } + arguments.split(u' '), &output) != 0)
            return QStringLiteral("ip %1: %2").arg(arguments, output.trimmed());
        return {};
    }
    // The router's firewall for a row, with the chains miniupnpd fills.
    bool configureRouter(Router router, QString &why)
    {
        const bool nat = router != Router::Routes;
        QString rules = QStringLiteral(
            "flush ruleset\n"
            "table inet filter {\n"
            "  chain forward { type filter hook forward priority 0; policy accept; jump miniupnpd;"
            " %1 }\n"
            "  chain miniupnpd { }\n"
            "  chain prerouting { type nat hook prerouting priority -100; policy accept;"
            " jump prerouting_miniupnpd; }\n"
            "  chain prerouting_miniupnpd { }\n"
            "  chain postrouting { type nat hook postrouting priority 100; policy accept;"
            " jump postrouting_miniupnpd; %2 }\n"
            "  chain postrouting_miniupnpd { }\n"
            "  chain input { type filter hook input priority 0; policy accept; %3 }\n"
            "}\n")
                            .arg(nat ? QStringLiteral("iifname \"wan\" ct state new meta nfproto ipv4 drop;")
                                     : QString(),
                                nat ? QStringLiteral("oifname \"wan\" meta nfproto ipv4 masquerade;")
                                    : QString(),
                                router == Router::NatDropping
                                    ? QStringLiteral("iifname \"wan\" tcp dport %1 drop;").arg(Port)
                                    : QString());
        const QString path = m_dir.filePath(QStringLiteral("router.nft"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(rules.toUtf8());
        // Closing writes out the buffer before nft, a separate process, reads the file.
        file.close();
        QString output;
        if (in("router", { QStringLiteral("nft"), QStringLiteral("-f"), path }, &output) != 0) {
            why = output;
            return false;
        }
        return true;
    }
    // Returns true once the daemon's log says that it listens, and false if that does not happen
    // within 5 s.
    bool startDaemon()
    {
        const QString config = m_dir.filePath(QStringLiteral("miniupnpd.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(QStringLiteral("ext_ifname=wan\nlistening_ip=lan\nhttp_port=0\nenable_upnp=yes\n"
                                  "enable_natpmp=no\nsecure_mode=yes\nnotify_interval=60\n"
                                  "uuid=3ad0a1c2-7e5b-4f1e-9a51-7ab1a0000002\nlease_file=%1\n"
                                  "allow 1024-65535 10.77.0.0/24 1024-65535\n"
                                  "deny 0-65535 0.0.0.0/0 0-65535\n")
                       .arg(m_dir.filePath(QStringLiteral("leases")))
                       .toUtf8());
        file.close();
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        // With -d the daemon stays in the foreground and logs to its output, so m_daemon can both
        // read the log and stop it.
        m_daemon.start(QStringLiteral("ip"),
            { QStringLiteral("netns"), QStringLiteral("exec"), ns("router"),
                QStringLiteral("miniupnpd"), QStringLiteral("-d"), QStringLiteral("-f"), config,
                QStringLiteral("-P"), m_dir.filePath(QStringLiteral("miniupnpd.pid")) });
        QDeadlineTimer deadline(5000);
        QByteArray log;
        while (!deadline.hasExpired()) {
            m_daemon.waitForReadyRead(200);
            // The log is collected, since the awaited words may arrive split over two reads.
            log += m_daemon.readAll();
            if (log.contains("HTTP listening"))
                return true;
        }
        return false;
    }
    void stopDaemon() { tabla::testsupport::stopProcess(m_daemon, 5000); }

private slots:
    // A skip or failure here keeps all rows from running, but cleanupTestCase still runs and
    // relies on the two flags.
    void initTestCase()
    {
        if (::geteuid() != 0)
            QSKIP("network namespaces need root: the home network scenarios run only as root");
        for (const char *tool : { "ip", "nft" }) {
            if (!installed(tool))
                QSKIP(qPrintable(QStringLiteral("%1 is not installed (scripts/install-deps.sh "
                                                "installs it)")
                                     .arg(QLatin1String(tool))));
        }
        // Only remembered, not required: a single row needs it and skips itself.
        m_haveMiniupnpd = installed("miniupnpd");
        QVERIFY(m_dir.isValid());
        m_tag = QStringLiteral("thn%1").arg(QCoreApplication::applicationPid());
        QString output;
        // A failure is a skip and not an error, because some environments forbid namespaces even
        // to root.
        if (run({ QStringLiteral("sh"), NetnsScript, QStringLiteral("up"), m_tag }, &output) != 0)
            QSKIP(qPrintable(
                QStringLiteral("network namespaces cannot be made here: ") + output.trimmed()));
        m_made = true;
        // The partner outside routes back through the home router, and is a router itself
        // for "far", which it hides behind its own address.
        const QString out = ns("out"), far = ns("far"), router = ns("router"), home = ns("home");
        QString problem = ip(QStringLiteral("netns add %1").arg(far));
        m_farMade = problem.isEmpty();
        // The order matters: a link must exist before it gets an address, and it needs its address
        // and must be up before a default route through its gateway is accepted. Both ends of the
        // veth pair are called "far", which works because they lie in different namespaces.
        const QStringList steps {
            QStringLiteral("-n %1 link set lo up").arg(far),
            QStringLiteral("-n %1 link add far type veth peer name far netns %2").arg(out, far),
            QStringLiteral("-n %1 addr add 12.77.0.1/24 dev far").arg(out),
            QStringLiteral("-n %1 link set far up").arg(out),
            QStringLiteral("-n %1 addr add 12.77.0.2/24 dev far").arg(far),
            QStringLiteral("-n %1 link set far up").arg(far),
            QStringLiteral("-n %1 route add default via 12.77.0.1").arg(far),
            QStringLiteral("-n %1 route add default via 11.77.0.1").arg(out),
            // IPv6 beside IPv4, without address checks that would delay it.
            QStringLiteral("-n %1 addr add fd00:77::1/64 dev lan nodad").arg(router),
            QStringLiteral("-n %1 addr add fd00:78::1/64 dev wan nodad").arg(router),
            QStringLiteral("-n %1 addr add fd00:77::2/64 dev lan nodad").arg(home),
            QStringLiteral("-n %1 addr add fd00:78::2/64 dev wan nodad").arg(out),
            QStringLiteral("-n %1 -6 route add default via fd00:77::1").arg(home),
            QStringLiteral("-n %1 -6 route add default via fd00:78::1").arg(out),
        };
        // After the first failure the remaining steps are passed over, so problem keeps the
        // message of the step that caused it.
        for (const QString &step : steps) {
            if (problem.isEmpty())
                problem = ip(step);
        }
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // The redirection needs a shell inside the namespace, since this setting exists once per
        // network namespace.
        QCOMPARE(in("out", { QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("echo 1 > /proc/sys/net/ipv4/ip_forward") }),
            0);
        QCOMPARE(in("router", { QStringLiteral("sh"), QStringLiteral("-c"),
                                  QStringLiteral("echo 1 > /proc/sys/net/ipv6/conf/all/forwarding") }),
            0);
        const QString outRules = m_dir.filePath(QStringLiteral("out.nft"));
        QFile file(outRules);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // New connections from wan to "far" are dropped, while "out" itself stays reachable, as
        // traffic to it does not pass the forward hook. These rules last for all rows: the flush
        // in configureRouter touches only the router's namespace.
        file.write("table ip nat {\n  chain postrouting { type nat hook postrouting priority 100; "
                   "ip saddr 12.77.0.0/24 oifname \"wan\" masquerade; }\n}\n"
                   "table ip filter {\n  chain forward { type filter hook forward priority 0; "
                   "iifname \"wan\" ct state new drop; }\n}\n");
        file.close();
        QVERIFY2(in("out", { QStringLiteral("nft"), QStringLiteral("-f"), outRules }, &output) == 0,
            qPrintable(output));
    }

    void cleanupTestCase()
    {
        // The daemon runs inside the router's namespace, so it is stopped before that is taken
        // down.
        stopDaemon();
        if (m_farMade)
            ip(QStringLiteral("netns del %1").arg(ns("far")));
        if (m_made)
            run({ QStringLiteral("sh"), NetnsScript, QStringLiteral("down"), m_tag });
    }

    // QTest calls this after each row, also a failed or skipped one, so no daemon lives on into
    // the next row's ruleset.
    void cleanup() { stopDaemon(); }

    // caller calls address from its namespace; each expectation is the start of a line the
    // copy must print ("session one", "session two", a warning, a note), several joined by
    // "|"; an empty one means the copy starts no session.
    void scenario_data()
    {
        // The values of each row below must follow this column order, and scenario fetches them by
        // these names.
        QTest::addColumn<Router>("router");
        QTest::addColumn<QString>("callerNs");
        QTest::addColumn<QStringList>("callerArgs");
        QTest::addColumn<QString>("calledNs");
        QTest::addColumn<QStringList>("calledArgs");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("callerExpects");
        QTest::addColumn<QString>("calledExpects");
        const QStringList none;
        QTest::newRow("both reachable: two connections")
            << Router::Routes << "home" << none << "out" << none << "11.77.0.2"
            << "session two" << "session two";
        QTest::newRow("initiator behind NAT: one connection")
            << Router::Nat << "home" << none << "out" << none << "11.77.0.2" << "session one"
            << "session one";
        QTest::newRow("initiator behind NAT that drops: one connection after the timeout")
            << Router::NatDropping << "home" << none << "out" << none << "11.77.0.2"
            << "session one" << "session one";
        // The call ends at the router, which has no mapping to home. The called copy never hears
        // of it, hence its empty expectation.
        QTest::newRow("called copy behind NAT: no session, the initiator must be called")
            << Router::Nat << "out" << none << "home" << none << "11.77.0.1"
            << ConnectFailed + "|" + PartnerMustCall << "";
        QTest::newRow("both behind NAT, UPnP router at the called copy: one connection")
            << Router::NatUpnp << "far" << none << "home" << QStringList { "--router" }
            << "11.77.0.1" << "session one" << "session one";
        QTest::newRow("IPv6 only: two connections")
            << Router::Routes << "home" << none << "out" << none << "fd00:78::2"
            << "session two" << "session two";
        // The caller's empty expectation checks only that it starts no session; the texts are
        // expected from the called copy.
        QTest::newRow("original-protocol initiator behind NAT: no session, as always")
            << Router::Nat << "home" << QStringList { "--original" } << "out" << none
            << "11.77.0.2" << "" << ConnectFailed + "|" + CallBackFailed;
    }

    void scenario()
    {
        QFETCH(Router, router);
        QFETCH(QString, callerNs);
        QFETCH(QStringList, callerArgs);
        QFETCH(QString, calledNs);
        QFETCH(QStringList, calledArgs);
        QFETCH(QString, address);
        QFETCH(QString, callerExpects);
        QFETCH(QString, calledExpects);
        QString why;
        QVERIFY2(configureRouter(router, why), qPrintable(why));
        if (router == Router::NatUpnp) {
            if (!m_haveMiniupnpd)
                QSKIP("miniupnpd is not installed (scripts/install-deps.sh installs it)");
            QVERIFY(startDaemon());
        }

        Copy called;
        called.start(ns(calledNs.toLatin1().constData()), calledArgs);
        // A caller started earlier could be refused merely because nobody listens yet.
        QVERIFY2(!called.await(QStringLiteral("listening"), 5000).isEmpty(),
            qPrintable(called.lines().join(u'\n')));
        // The port must be open on the router before the call, or the call would fail as in the
        // row without UPnP.
        if (router == Router::NatUpnp)
            QVERIFY2(!called.await(QStringLiteral("router Рутерът отвори порт"), 15000).isEmpty(),
                qPrintable(called.lines().join(u'\n')));
        Copy caller;
        caller.start(ns(callerNs.toLatin1().constData()),
            callerArgs + QStringList { QStringLiteral("--call"), address });

        // The longest wait: a connection back that gets no answer (4 s) after the connect.
        const int ms = 10000;
        // Each expected line gets its own 10 s. "A|B" is awaited as two lines, and an empty
        // expectation gives none, so that side is judged only by the checks below.
        for (auto [copy, expects] : { std::pair { &caller, callerExpects },
                 std::pair { &called, calledExpects } }) {
            for (const QString &line : expects.split(u'|', Qt::SkipEmptyParts))
                QVERIFY2(!copy->await(line, ms).isEmpty(),
                    qPrintable(QStringLiteral("no line \"%1\"; caller:\n%2\ncalled:\n%3")
                                   .arg(line, caller.lines().join(u'\n'), called.lines().join(u'\n'))));
        }
        // A row without a session on a side: none comes, not even later.
        if (!callerExpects.startsWith(QStringLiteral("session"))
            || !calledExpects.startsWith(QStringLiteral("session"))) {
            // An absence cannot be awaited, so both copies get a fixed time in which a late
            // session would show itself.
            QTest::qWait(1500);
            QVERIFY2(!caller.printed(QStringLiteral("session")) && !called.printed(QStringLiteral("session")),
                qPrintable(caller.lines().join(u'\n') + "\n--\n" + called.lines().join(u'\n')));
        }
        // A session runs without a warning on either side.
        if (callerExpects.startsWith(QStringLiteral("session")))
            QVERIFY2(!caller.printed(QStringLiteral("warning")) && !called.printed(QStringLiteral("warning")),
                qPrintable(caller.lines().join(u'\n') + "\n--\n" + called.lines().join(u'\n')));
    }
};

// Only a QCoreApplication is created, so the test needs no display.
QTEST_GUILESS_MAIN(TestHomeNetworks)
#include "tst_homenetworks.moc"
