#include "netcopies.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <algorithm>

namespace tabla::testsupport {

bool hasIPv6Loopback()
{
    // Probed once and kept for the rest of the run; port 0 lets the system choose, so a busy port
    // cannot be mistaken for missing IPv6.
    static const bool has = [] {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHostIPv6, 0);
    }();
    return has;
}

bool isPortFree(int port)
{
    if (port < 1024 || port > 65535)
        return false;
    // The copies listen on IPv4 and IPv6 alike where the system has IPv6.
    QTcpServer probe;
    if (probe.listen(QHostAddress::Any, quint16(port)))
        return true;
    // IPv4 alone is tried only where there is no IPv6 loopback; elsewhere a port taken on IPv6
    // would pass as free. The probe closes on return, so the port is found free but not reserved.
    return !hasIPv6Loopback() && probe.listen(QHostAddress::AnyIPv4, quint16(port));
}

namespace {

// The first port of the range the system takes its outgoing connections' ports from. A
// listening port below it can never be taken meanwhile by another test's outgoing connection,
// which on a busy machine happens to ports picked inside that range.
int firstOutgoingPort()
{
    static const int first = [] {
        QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
        if (file.open(QIODevice::ReadOnly)) {
            // The file holds two numbers, such as "32768 60999", with white space between them
            // that simplified() turns into one space. An empty file gives an empty first value,
            // toInt fails, and the default below is used.
            const QList<QByteArray> range = file.readAll().simplified().split(' ');
            bool ok = false;
            const int low = range.value(0).toInt(&ok);
            if (ok && low > 1024)
                return low;
        }
        return 32768;
    }();
    return first;
}

bool allFree(int port, std::initializer_list<int> offsets)
{
    return std::all_of(offsets.begin(), offsets.end(), [port](int offset) {
        return port + offset >= Connection::LowestPort && port + offset <= Connection::HighestPort
            && isPortFree(port + offset);
    });
}

// A port P for which P + offset is free for every offset, all within the ports the program
// accepts on its command line; 0 when none was found. Below the outgoing range where that
// leaves room, else (a system with an unusual range) a port the system picks.
int freePortWith(std::initializer_list<int> offsets)
{
    const int lowest = Connection::LowestPort - std::min(offsets);
    const int highest
        = std::min(firstOutgoingPort() - 1, Connection::HighestPort) - std::max(offsets);
    for (int attempt = 0; highest - lowest >= 500 && attempt < 500; ++attempt) {
        const int port = QRandomGenerator::global()->bounded(lowest, highest + 1);
        if (allFree(port, offsets))
            return port;
    }
    for (int attempt = 0; attempt < 200; ++attempt) {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::AnyIPv4, 0))
            continue;
        const int port = probe.serverPort() - std::min(offsets);
        probe.close();
        if (allFree(port, offsets))
            return port;
    }
    return 0;
}

} // namespace

int freeBasePort()
{
    return freePortWith({ -Connection::TwoOnCompShift, 0, Connection::TwoOnCompShift });
}

int freePort()
{
    return freePortWith({ 0, Connection::TwoOnCompShift });
}

bool waitFor(const std::function<bool()> &done, int ms, int pauseMs)
{
    QDeadlineTimer deadline(ms);
    // done is asked before the deadline, so it is tried at least once, and once more after the
    // last round of events. It may run many times and should only look at state.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pauseMs > 0)
            QTest::qWait(pauseMs);
    }
    return true;
}

// NetHost --------------------------------------------------------------------------------

void NetHost::setTimerActive(bool on)
{
    RecordingHost::setTimerActive(on);
    if (!timer)
        return;
    if (on)
        timer->start();
    else
        timer->stop();
}

void NetHost::sendRecord(const Record &record)
{
    if (link->gameSocketOpen() || link->oneConnection())
        ++written;
    link->sendRecord(record);
}

void NetHost::closeNewestIncoming()
{
    RecordingHost::closeNewestIncoming();
    link->closeNewestIncoming();
}

void NetHost::endSession()
{
    RecordingHost::endSession();
    link->endSession();
}

void NetHost::rememberPartner(const QString &name)
{
    RecordingHost::rememberPartner(name);
    link->rememberPartner(name);
}

void NetHost::setChatEnabled(bool on)
{
    RecordingHost::setChatEnabled(on);
    ui->chatEnabled = on;
}

// NetCopy --------------------------------------------------------------------------------

NetCopy::NetCopy(const QString &name, bool realTimer)
    : engine(&host)
    , link(engine, &ui)
{
    ui.name = name;
    host.link = &link;
    host.ui = &ui;
    if (realTimer) {
        timer.setInterval(1);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] { runTick(); });
        host.timer = &timer;
    }
    QObject::connect(
        &link, &Connection::recordReceived, [this](const Record &r) { received.push_back(r); });
    engine.drawBoard();
}

bool NetCopy::startTwoOnComp(int base, bool second)
{
    link.start(base, second);
    link.startListening();
    return link.setTwoOnComp(true) && link.isListening();
}

void NetCopy::tick()
{
    // Stands in for a stopped timer: a tick by hand does nothing while the engine has its timer
    // off. The real timer calls runTick directly, since it is itself started and stopped.
    if (engine.timerEnabled())
        runTick();
}

void NetCopy::runTick()
{
    ui.insideTick = true;
    engine.tick();
    ui.insideTick = false;
}

// NetPair --------------------------------------------------------------------------------

NetPair::NetPair(bool realTimer, quint32 seed)
    : TwoCopies(seed)
    , m_realTimer(realTimer)
{
    m_a = std::make_unique<NetCopy>(QStringLiteral("Ана"), realTimer);
    m_b = std::make_unique<NetCopy>(QStringLiteral("Борис"), realTimer);
    makePlayers(m_seed);
}

bool NetPair::start()
{
    return pickPorts() && startCopy(*m_a, false) && startCopy(*m_b, true);
}

bool NetPair::pickPorts()
{
    base = freeBasePort();
    return base != 0;
}

bool NetPair::startCopy(NetCopy &c, bool second)
{
    return c.startTwoOnComp(base, second);
}

bool NetPair::restartA()
{
    return restart(m_a, *m_b, QStringLiteral("Ана"), false);
}

bool NetPair::restartB()
{
    return restart(m_b, *m_a, QStringLiteral("Борис"), true);
}

bool NetPair::restart(
    std::unique_ptr<NetCopy> &copy, NetCopy &other, const QString &name, bool second)
{
    copy = std::make_unique<NetCopy>(name, m_realTimer);
    makePlayers(++m_seed);
    other.host.written = 0; // what the other copy sent to the old one is not awaited by the new one
    other.received.clear();
    restartTally(other.engine);
    return startCopy(*copy, second);
}

bool NetPair::connect(const QString &game, int ms)
{
    a().ui.game = game;
    a().link.toggleConnection();
    return waitFor(
        [this] { return m_a->engine.sessionActive() && m_b->engine.sessionActive(); }, ms);
}

qsizetype NetPair::inFlight() const
{
    return m_a->host.written - qsizetype(m_b->received.size()) + m_b->host.written
        - qsizetype(m_a->received.size());
}

bool NetPair::deliver(int ms)
{
    return waitFor([this] { return inFlight() == 0; }, ms);
}

} // namespace tabla::testsupport
