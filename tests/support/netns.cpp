/*
 * Sets up a separate network namespace by running the ip command, and links it to this side with a
 * veth pair. setUp creates the namespace, then join picks a subnet, makes the pair, moves one end
 * across and addresses both ends. Each step goes through runCommand, and the destructor removes
 * what the two creation flags record. The two addresses stay empty until chooseSubnet has found a
 * free /30, so setUp has to come before their use.
 */
#include "netns.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <unistd.h>

namespace tabla::testsupport {

int runCommand(
    const QString &program, const QStringList &arguments, QByteArray *output, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False covers a program that could not start as well as one that ran too long. The second
    // wait lets the killed process be reaped before the QProcess is destroyed; output is left
    // untouched.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The process id keeps test processes that run side by side apart. Linux allows 15 characters in
// an interface name, hence the cut tag and id: tag "bb" in process 1234567 gives tbbA34567 and
// tbbB34567.
Namespace::Namespace(const QString &tag)
    : m_name(QStringLiteral("tabla-%1-%2").arg(tag).arg(::getpid()))
    , m_here(QStringLiteral("t%1A%2").arg(tag.left(3)).arg(::getpid() % 100000))
    , m_there(QStringLiteral("t%1B%2").arg(tag.left(3)).arg(::getpid() % 100000))
{ }

Namespace::~Namespace()
{
    // Deleting this end of a veth pair removes the other end with it.
    if (m_linkCreated)
        runCommand(ip(), { "link", "del", m_here });
    if (m_created)
        runCommand(ip(), { "netns", "del", m_name });
}

QString Namespace::ip()
{
    static const QString path = [] {
        QString found = QStandardPaths::findExecutable(QStringLiteral("ip"));
        if (found.isEmpty())
            found = QStandardPaths::findExecutable(
                QStringLiteral("ip"), { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin") });
        return found;
    }();
    return path;
}

Namespace::SetUp Namespace::setUp(QString &why)
{
    if (ip().isEmpty()) {
        why = QStringLiteral("the ip command (iproute2) is not installed");
        return SetUp::Unavailable;
    }
    if (::geteuid() != 0) {
        why = QStringLiteral("creating a network namespace needs root");
        return SetUp::Unavailable;
    }
    QByteArray output;
    if (runCommand(ip(), { "netns", "add", m_name }, &output) != 0) {
        why = QStringLiteral("cannot create a network namespace: ") + QString::fromUtf8(output);
        return SetUp::Unavailable;
    }
    // Set before join, so that the destructor deletes the namespace even when joining fails
    // halfway.
    m_created = true;
    why = join();
    return why.isEmpty() ? SetUp::Ready : SetUp::Failed;
}

QStringList Namespace::commandInside(const QStringList &command) const
{
    return QStringList { ip(), "netns", "exec", m_name } + command;
}

bool Namespace::setPartnerLinkUp(bool up, QString *why)
{
    QByteArray output;
    const int code = runCommand(ip(),
        { "netns", "exec", m_name, ip(), "link", "set", m_there, up ? "up" : "down" }, &output);
    if (code != 0 && why)
        *why = QString::fromUtf8(output);
    return code == 0;
}

// Joins the namespace to this one by the veth pair. Empty when done; otherwise why not.
QString Namespace::join()
{
    QByteArray output;
    if (!chooseSubnet())
        return QStringLiteral("no free /30 for the veth pair");
    if (runCommand(
            ip(), { "link", "add", m_here, "type", "veth", "peer", "name", m_there }, &output)
        != 0)
        return QStringLiteral("cannot create a veth pair: ") + QString::fromUtf8(output);
    m_linkCreated = true;
    // The order matters: an interface loses its addresses when it changes namespace, so the far
    // end is moved first and then configured from inside through netns exec.
    const QList<QStringList> steps {
        { "link", "set", m_there, "netns", m_name },
        { "addr", "add", m_programAddress + QStringLiteral("/30"), "dev", m_here },
        { "link", "set", m_here, "up" },
        { "netns", "exec", m_name, ip(), "addr", "add", m_partnerAddress + QStringLiteral("/30"),
            "dev", m_there },
        { "netns", "exec", m_name, ip(), "link", "set", m_there, "up" },
        { "netns", "exec", m_name, ip(), "link", "set", "lo", "up" },
    };
    for (const QStringList &step : steps) {
        if (runCommand(ip(), step, &output) != 0)
            return QStringLiteral("ip %1 failed: %2")
                .arg(step.join(u' '), QString::fromUtf8(output));
    }
    return {};
}

// A /30 that neither holds an address of this computer nor lies in one of its subnets, so
// the two ends are reached over the veth pair and nowhere else.
bool Namespace::chooseSubnet()
{
    QList<QHostAddress> candidates;
    // The last number is a multiple of 4, as a /30 base must be: process 125 gives 125 % 60 * 4 =
    // 20, so the first candidate is 169.254.201.20.
    for (int third = 201; third < 251; third += 7)
        candidates.append(
            QHostAddress(QStringLiteral("169.254.%1.%2").arg(third).arg(::getpid() % 60 * 4)));
    for (int fourth = 252; fourth >= 4; fourth -= 4)
        candidates.append(QHostAddress(QStringLiteral("192.0.2.%1").arg(fourth)));
    QList<QNetworkAddressEntry> entries;
    for (const QNetworkInterface &face : QNetworkInterface::allInterfaces())
        entries += face.addressEntries();
    for (const QHostAddress &base : candidates) {
        const QPair<QHostAddress, int> subnet(base, 30);
        bool clash = false;
        for (const QNetworkAddressEntry &entry : entries) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (entry.ip().isInSubnet(subnet) || base.isInSubnet(entry.ip(), entry.prefixLength()))
                clash = true;
        }
        if (!clash) {
            // The two usable hosts of the /30: base .20 gives .21 here and .22 for the partner.
            m_programAddress = QHostAddress(base.toIPv4Address() + 1).toString();
            m_partnerAddress = QHostAddress(base.toIPv4Address() + 2).toString();
            return true;
        }
    }
    return false;
}

} // namespace tabla::testsupport
