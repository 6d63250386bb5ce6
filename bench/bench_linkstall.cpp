// The event loop's longest stall while the link works in the background: a 2 ms timer notes the
// gap between its firings (its interval taken off), while one copy of the game here
//
//   idle            does nothing (the yardstick: what the system's scheduling alone costs),
//   black hole      holds a dropped session and tries to reach its partner, whose computer
//                   answers nothing at all (every packet to it dropped),
//   refused         holds it and tries again and again where nothing listens any more (the
//                   partner's program died; its computer refuses the connection at once),
//   silent router   asks the router to forward its port (UPnP-IGD, then NAT-PMP) where the
//                   gateway answers nothing.
//
// The goal is a longest stall of at most 50 ms: the windows must never freeze for these. On a
// machine busy with other programs a gap may be spent waiting for a processor: each run also
// reports how much of its longest gap went to that (schedstat) and the longest gap less that
// wait (own_stall_ms), which is what this program itself held up.
//
// So that no discovery traffic leaves this computer, the program moves itself into a network
// namespace of its own before anything else (unshare), and its partner and "router" sit in
// another namespace joined to it by a veth pair; the default route goes there. Needs root and
// iproute2 and nft; without them every benchmark reports an error.
//
// Run from a Release build: bench_linkstall --benchmark_counters_tabular=true
#include "netcopies.h"
#include "netns.h"

#include "link/router.h"
#include "protocol/extension.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <cstring>
#include <memory>
#include <sched.h>
#include <vector>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

QString g_setUpProblem; // why the namespaces could not be made; empty when they were

constexpr int TickMs = 2;

struct Gaps
{
    double longestMs = 0;
    double p99Ms = 0;
    int samples = 0;
    // Of the longest gap: the time this thread ran on a processor, and the time it was ready
    // but waited for one (the machine busy with other programs).
    double longestCpuMs = 0;
    double longestRunQueueMs = 0;
    // The longest gap less its wait for a processor: what this program itself held up.
    double ownLongestMs = 0;
};

// This thread's time on a processor and waiting in the run queue so far, in ns (schedstat).
std::pair<qint64, qint64> threadTimes()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return { 0, 0 };
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return { 0, 0 };
    return { fields[0].toLongLong(), fields[1].toLongLong() };
}

// Runs the event loop for ms (or until done() holds), timing a TickMs timer's firings.
Gaps measure(int ms, const std::function<bool()> &done = {})
{
    std::vector<double> gaps;
    Gaps result;
    QElapsedTimer clock;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(TickMs);
    qint64 last = 0;
    std::pair<qint64, qint64> lastTimes = threadTimes();
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const std::pair<qint64, qint64> times = threadTimes();
        const double gap = double(now - last) / 1e6 - TickMs;
        const double cpu = double(times.first - lastTimes.first) / 1e6;
        const double runQueue = double(times.second - lastTimes.second) / 1e6;
        if (gaps.empty() || gap > *std::max_element(gaps.begin(), gaps.end())) {
            result.longestCpuMs = cpu;
            result.longestRunQueueMs = runQueue;
        }
        result.ownLongestMs = std::max(result.ownLongestMs, gap - runQueue);
        gaps.push_back(gap);
        last = now;
        lastTimes = times;
    });
    clock.start();
    tick.start();
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired() && !(done && done()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    tick.stop();
    if (gaps.empty())
        return result;
    std::sort(gaps.begin(), gaps.end());
    result.samples = int(gaps.size());
    result.longestMs = std::max(0.0, gaps.back());
    result.p99Ms = std::max(0.0, gaps[std::min(gaps.size() - 1, size_t(0.99 * double(gaps.size())))]);
    return result;
}

void report(benchmark::State &state, const Gaps &gaps)
{
    state.counters["longest_stall_ms"] = gaps.longestMs;
    state.counters["p99_stall_ms"] = gaps.p99Ms;
    state.counters["timer_samples"] = gaps.samples;
    state.counters["longest_cpu_ms"] = gaps.longestCpuMs;
    state.counters["longest_runqueue_ms"] = gaps.longestRunQueueMs;
    state.counters["own_stall_ms"] = std::max(0.0, gaps.ownLongestMs);
}

bool waitUntil(const std::function<bool()> &done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The partner's namespace, the partner copy in it and this copy, with a session between them.
struct Scene
{
    Namespace ns { QStringLiteral("ls") };
    QProcess partner;
    std::unique_ptr<NetCopy> copy;
    int port = 0;

    ~Scene()
    {
        copy.reset();
        if (partner.state() != QProcess::NotRunning) {
            partner.kill();
            partner.waitForFinished(2000);
        }
        dropEverything(false);
    }

    QString inside(const QStringList &command)
    {
        QByteArray output;
        const QStringList full = ns.commandInside(command);
        if (runCommand(full.first(), full.mid(1), &output) != 0)
            return command.join(u' ') + QStringLiteral(": ") + QString::fromUtf8(output);
        return {};
    }

    // Everything that reaches the partner's namespace is dropped (a computer that vanished).
    QString dropEverything(bool on)
    {
        if (!on)
            return inside({ QStringLiteral("nft"), QStringLiteral("delete"), QStringLiteral("table"),
                QStringLiteral("inet"), QStringLiteral("blackhole") });
        QString problem = inside({ QStringLiteral("nft"), QStringLiteral("add"), QStringLiteral("table"),
            QStringLiteral("inet"), QStringLiteral("blackhole") });
        if (problem.isEmpty())
            problem = inside({ QStringLiteral("nft"),
                QStringLiteral("add chain inet blackhole in { type filter hook input priority 0; policy drop; }") });
        return problem;
    }

    QString start()
    {
        QString why;
        if (ns.setUp(why) != Namespace::SetUp::Ready)
            return why;
        // The partner's end is the gateway: router discovery goes there and nowhere else.
        QByteArray output;
        if (runCommand(Namespace::ip(), { "route", "add", "default", "via", ns.partnerAddress() }, &output) != 0)
            return QStringLiteral("no default route: ") + QString::fromUtf8(output);
        port = freeBasePort();
        if (!port)
            return QStringLiteral("no free port");
        // Its lines on standard output; what Qt itself says goes to standard error, unread.
        partner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList command = ns.commandInside({ QStringLiteral(TABLA_LINKCOPY), QString::number(port),
            QStringLiteral("--dead-link"), QStringLiteral("1000") });
        partner.start(command.first(), command.mid(1));
        if (!waitUntil([&] { return partner.canReadLine() || partner.state() == QProcess::NotRunning; }, 10000)
            || !partner.readLine().startsWith("listening"))
            return QStringLiteral("the partner copy did not start listening");
        copy = std::make_unique<NetCopy>(QStringLiteral("Ана"), true);
        copy->engine.setOfferedFeatures(protocol::FeatureSet::all());
        copy->link.setDeadLinkTime(1000);
        copy->link.start(port, false);
        copy->link.startListening();
        copy->ui.ip = ns.partnerAddress();
        copy->link.toggleConnection();
        if (!waitUntil([&] { return copy->engine.sessionActive() && copy->link.gameSocketOpen(); }, 15000))
            return QStringLiteral("no session with the partner copy");
        return {};
    }
};

Scene *g_scene = nullptr;

Scene *scene(benchmark::State &state)
{
    if (!g_setUpProblem.isEmpty()) {
        state.SkipWithError(g_setUpProblem.toStdString().c_str());
        return nullptr;
    }
    if (!g_scene) {
        g_scene = new Scene;
        const QString problem = g_scene->start();
        if (!problem.isEmpty()) {
            g_setUpProblem = problem;
            state.SkipWithError(problem.toStdString().c_str());
            return nullptr;
        }
    }
    return g_scene;
}

void Idle(benchmark::State &state)
{
    if (!scene(state))
        return;
    for (auto _ : state)
        report(state, measure(3000));
}

void BlackHole(benchmark::State &state)
{
    Scene *s = scene(state);
    if (!s)
        return;
    for (auto _ : state) {
        const QString problem = s->dropEverything(true);
        if (!problem.isEmpty()) {
            state.SkipWithError(problem.toStdString().c_str());
            return;
        }
        // The dead link is found (1 s), the session held, and the attempts to reach the
        // partner go unanswered: the first few and one given up after AttemptTimeoutMs.
        const Gaps gaps = measure(1500 + Connection::AttemptTimeoutMs + 2000);
        if (!s->copy->link.holding()) {
            state.SkipWithError("the copy did not hold the session");
            return;
        }
        report(state, gaps);
    }
}

void Refused(benchmark::State &state)
{
    Scene *s = scene(state);
    if (!s)
        return;
    for (auto _ : state) {
        // The partner's program dies while nothing reaches it; then its computer answers again,
        // refusing every connection to the port.
        s->dropEverything(true);
        s->partner.kill();
        s->partner.waitForFinished(2000);
        if (!waitUntil([&] { return s->copy->link.holding(); }, 5000)) {
            state.SkipWithError("the copy did not hold the session");
            return;
        }
        s->dropEverything(false);
        // Retries back off up to MaxRetryMs: a few of them, each refused at once.
        const Gaps gaps = measure(2 * Connection::MaxRetryMs + 1000);
        if (!s->copy->link.holding()) {
            state.SkipWithError("the hold ended");
            return;
        }
        report(state, gaps);
    }
}

void SilentRouter(benchmark::State &state)
{
    Scene *s = scene(state);
    if (!s)
        return;
    for (auto _ : state) {
        s->dropEverything(true);
        auto router = std::make_unique<Router>(makeSystemRouterBackend);
        router->setPort(s->port);
        router->setEnabled(true);
        QElapsedTimer asked;
        asked.start();
        const Gaps gaps = measure(30000, [&] { return router->state() != Router::State::Asking; });
        state.counters["router_answer_s"] = double(asked.elapsed()) / 1000.0;
        report(state, gaps);
        // Switching it off (the box unticked) and the program's end, which lets the worker
        // finish, are timed too: the end may wait, the box may not.
        QElapsedTimer off;
        off.start();
        router->setEnabled(false);
        state.counters["router_off_ms"] = double(off.elapsed());
        off.restart();
        router.reset();
        state.counters["router_end_ms"] = double(off.elapsed());
    }
}

} // namespace

BENCHMARK(Idle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BlackHole)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Refused)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SilentRouter)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // A network of this program's own, before any socket exists.
    if (::unshare(CLONE_NEWNET) != 0)
        g_setUpProblem = QStringLiteral("cannot make a network namespace (needs root): ")
            + QString::fromLocal8Bit(std::strerror(errno));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (g_setUpProblem.isEmpty()
        && runCommand(Namespace::ip(), { "link", "set", "lo", "up" }) != 0)
        g_setUpProblem = QStringLiteral("cannot bring up the loopback of the namespace");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    delete g_scene;
    benchmark::Shutdown();
    return 0;
}
