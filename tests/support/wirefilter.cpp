/*
 * Reroutes a namespace's partner address through a VDE hub and wirefilter, which delay and drop
 * its frames. insert() first checks programs, temporary directory and device, then changes the
 * network with ip commands, and last starts the hub and the filter, waiting for each to be ready
 * because the filter plugs into the hub's socket. The socket and both logs live in the object's
 * temporary directory; the logs supply the reason when a program does not come up.
 */
#include "wirefilter.h"

#include "linkcopyprocess.h"
#include "netns.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QStandardPaths>
#include <QThread>

namespace tabla::testsupport {

namespace {

// Names inside the namespace (each test's namespace is its own, so they never clash).
const QString TapSwitch = QStringLiteral("wfa");
const QString TapPartner = QStringLiteral("wfb");
const QString Bridge = QStringLiteral("wfbr");
// The partner's tap gets a fixed, locally administered hardware address, so that the other
// end can know it beforehand.
const QString PartnerMac = QStringLiteral("02:74:62:6c:00:02");

// Searches PATH first, then the two system directories, as an ordinary user's PATH often lacks
// /usr/sbin. Empty when neither has the program.
QString findProgram(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            name, { QStringLiteral("/usr/bin"), QStringLiteral("/usr/sbin") });
    return found;
}

} // namespace

// m_dir is declared before the processes and so destroyed after them: the socket and logs stay in
// place until both programs are stopped.
WireFilter::~WireFilter()
{
    // The filter first: it holds a plug of the switch.
    stopProcess(m_filter, 3000);
    stopProcess(m_switch, 3000);
}

QString WireFilter::switchProgram()
{
    // Looked up once per run; a later change of PATH is not noticed.
    static const QString path = findProgram(QStringLiteral("vde_switch"));
    return path;
}

QString WireFilter::filterProgram()
{
    static const QString path = findProgram(QStringLiteral("wirefilter"));
    return path;
}

// For one use per namespace: after a success, a second call fails at its first step, because the
// partner's address has already left the veth end.
bool WireFilter::insert(Namespace &ns, int delayMs, double lossPercent, QString *why)
{
    if (switchProgram().isEmpty() || filterProgram().isEmpty()) {
        *why = QStringLiteral("vde_switch and wirefilter (vde2) are not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        *why = QStringLiteral("no temporary directory");
        return false;
    }
    // Needed for its hardware address, which the partner's static neighbour entry must name.
    const QNetworkInterface here = QNetworkInterface::interfaceFromName(ns.hereDevice());
    if (!here.isValid()) {
        *why = QStringLiteral("no device ") + ns.hereDevice();
        return false;
    }
    // The trailing space matters: each step is split at single spaces into ip's arguments, so no
    // name or address may contain one. "-n x link set wfbr up" becomes six arguments.
    const QString inside = QStringLiteral("-n %1 ").arg(ns.name());
    const QString partner = ns.partnerAddress() + QStringLiteral("/30");
    // Devices are created before any step that names them. The last step has no -n prefix because
    // it runs on the program's side: its entry must carry PartnerMac, since the address now sits
    // on the tap instead of the veth end. "replace" also works where earlier traffic has left an
    // entry.
    const QStringList steps {
        inside + QStringLiteral("addr del %1 dev %2").arg(partner, ns.thereDevice()),
        inside + QStringLiteral("tuntap add dev %1 mode tap").arg(TapSwitch),
        inside + QStringLiteral("tuntap add dev %1 mode tap").arg(TapPartner),
        inside + QStringLiteral("link set %1 address %2").arg(TapPartner, PartnerMac),
        inside + QStringLiteral("link add %1 type bridge").arg(Bridge),
        inside + QStringLiteral("link set %1 master %2").arg(ns.thereDevice(), Bridge),
        inside + QStringLiteral("link set %1 master %2").arg(TapSwitch, Bridge),
        inside + QStringLiteral("link set %1 up").arg(TapSwitch),
        inside + QStringLiteral("link set %1 up").arg(Bridge),
        inside + QStringLiteral("link set %1 up").arg(TapPartner),
        inside + QStringLiteral("addr add %1 dev %2").arg(partner, TapPartner),
        inside
            + QStringLiteral("neigh replace %1 lladdr %2 dev %3 nud permanent")
                  .arg(ns.programAddress(), here.hardwareAddress().toLower(), TapPartner),
        QStringLiteral("neigh replace %1 lladdr %2 dev %3 nud permanent")
            .arg(ns.partnerAddress(), PartnerMac, ns.hereDevice()),
    };
    QByteArray output;
    // The first failing step ends the call with ip's own output as the reason; the steps before it
    // are not undone.
    for (const QString &step : steps) {
        if (runCommand(Namespace::ip(), step.split(u' '), &output) != 0) {
            *why = QStringLiteral("ip %1: %2").arg(step, QString::fromUtf8(output).trimmed());
            return false;
        }
    }

    const QString sock = m_dir.filePath(QStringLiteral("switch"));
    if (!startVde(m_switch, ns.name(),
            { switchProgram(), QStringLiteral("--hub"), QStringLiteral("--tap"), TapSwitch,
                QStringLiteral("--sock"), sock },
            QStringLiteral("switch.log"), why))
        return false;
    // The switch is ready once its control socket is there.
    QDeadlineTimer deadline(5000);
    while (!QFile::exists(sock + QStringLiteral("/ctl"))) {
        if (deadline.hasExpired() || m_switch.state() == QProcess::NotRunning) {
            *why = QStringLiteral("vde_switch did not start: ") + log(QStringLiteral("switch.log"));
            return false;
        }
        QThread::msleep(20);
    }
    // Written with a decimal point whatever the locale: 2.5 gives "2.5" and 10.0 gives "10".
    const QString loss = QString::number(lossPercent);
    if (!startVde(m_filter, ns.name(),
            { filterProgram(), QStringLiteral("-v"), sock + QStringLiteral(":tap://") + TapPartner,
                QStringLiteral("-d"), QString::number(delayMs), QStringLiteral("-l"), loss },
            QStringLiteral("filter.log"), why))
        return false;
    // It says so when it has both plugs.
    deadline = QDeadlineTimer(5000);
    // This relies on the word wirefilter prints; without it in the log, the wait fails after 5
    // seconds, counted afresh from the filter's start.
    while (!log(QStringLiteral("filter.log")).contains(QStringLiteral("starting"))) {
        if (deadline.hasExpired() || m_filter.state() == QProcess::NotRunning) {
            *why = QStringLiteral("wirefilter did not start: ") + log(QStringLiteral("filter.log"));
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// Starts command inside the namespace, its output and errors into the log; its standard input
// stays open (both programs read commands there and end when it ends).
bool WireFilter::startVde(QProcess &process, const QString &ns, const QStringList &command,
    const QString &logName, QString *why)
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The file is emptied at start, so the waits in insert() cannot match text from an earlier
    // run.
    process.setStandardOutputFile(m_dir.filePath(logName));
    process.start(Namespace::ip(),
        QStringList { QStringLiteral("netns"), QStringLiteral("exec"), ns } + command);
    // Success here means only that ip itself started. If the command inside the namespace fails,
    // that shows in the log and in insert()'s waits.
    if (!process.waitForStarted(5000)) {
        *why = QStringLiteral("cannot start %1: %2").arg(command.first(), process.errorString());
        return false;
    }
    return true;
}

QString WireFilter::log(const QString &logName) const
{
    QFile file(m_dir.filePath(logName));
    // A log that cannot be opened reads as empty, which the polling takes as not ready yet.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).trimmed();
}

} // namespace tabla::testsupport
