// The soak benchmark's driver (scripts/bench-soak.sh): the built program as a process,
// attacked over real sockets from a network namespace by a partner process (this same
// program in partner mode), first with the full counts of every attack, then for a given
// time with attacks and honest sessions mixed at random. Prints, as it goes, every attack
// with the program's figures after it (resident memory, descriptors, sockets, the reply time
// of a fresh handshake), a sample of the figures every minute, and a summary at the end:
// memory growth, the longest reply and the longest stall of the program's event loop (the
// program prints its stalls when TABLA_REPORT_STALLS is set, split into running, waiting for
// a CPU and asleep). A thread of the driver that only sleeps 5 ms at a time is the control:
// a stall of the program that it saw too was the machine held, not the program's work.
//
//   tabla_soak --program <path> [--minutes N] [--no-full] [--seed S] [--attack "<command>"]...
//
// --attack runs the given partner commands (attacks.h) in place of the full counts.
//
// Exit code 0 when every attack was survived, 1 when one was not, 77 when no network
// namespace can be made here.
#include "attacks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

using namespace tabla::testsupport;

namespace {

void Print(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The longest loop stall the program has reported so far.
qint64 LongestStall(const QByteArray &output)
{
    static const QRegularExpression stall(QStringLiteral("loop stall (\\d+) ms"));
    qint64 longest = 0;
    auto it = stall.globalMatch(QString::fromLocal8Bit(output));
    while (it.hasNext())
        longest = std::max(longest, it.next().captured(1).toLongLong());
    return longest;
}

// The program's own line for its longest stall: how much of it was running, waiting for a
// CPU or asleep, and which handler ran.
QString LongestStallLine(const QByteArray &output)
{
    static const QRegularExpression stall(QStringLiteral("^loop stall (\\d+) ms:.*$"),
        QRegularExpression::MultilineOption);
    qint64 longest = -1;
    QString line;
    auto it = stall.globalMatch(QString::fromLocal8Bit(output));
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(1).toLongLong() > longest) {
            longest = match.captured(1).toLongLong();
            line = match.captured(0);
        }
    }
    return line;
}

// From the program's lines every 10 s: the longest stall that waiting for a CPU does not
// explain (the program's own work, a blocking call or the machine held), and the longest time
// the program itself ran in a stall.
std::pair<qint64, qint64> LongestOwnStall(const QByteArray &output)
{
    static const QRegularExpression own(QStringLiteral(
        "ms overall \\((\\d+) ms not waiting for a CPU, (\\d+) ms running\\)"));
    qint64 longest = 0;
    qint64 running = 0;
    auto it = own.globalMatch(QString::fromLocal8Bit(output));
    while (it.hasNext()) {
        const auto match = it.next();
        longest = std::max(longest, match.captured(1).toLongLong());
        running = std::max(running, match.captured(2).toLongLong());
    }
    return { longest, running };
}

// A thread of this driver that only sleeps 5 ms at a time, as a control: when it wakes late
// too, the machine held every process (a busy or paused virtual machine), not the program.
class IdleProbe
{
public:
    struct Gap
    {
        qint64 endMs = 0; // CLOCK_MONOTONIC, as the program prints it
        qint64 lateMs = 0;
        qint64 runningMs = 0;
        qint64 waitingMs = 0;
    };

    IdleProbe()
        : m_thread([this] { run(); })
    {
    }
    ~IdleProbe()
    {
        m_stop = true;
        m_thread.join();
    }

    std::vector<Gap> gaps() const
    {
        std::lock_guard lock(m_mutex);
        return m_gaps;
    }

    Gap longest() const
    {
        std::lock_guard lock(m_mutex);
        Gap longest;
        for (const Gap &gap : m_gaps) {
            if (gap.lateMs > longest.lateMs)
                longest = gap;
        }
        return longest;
    }

private:
    static qint64 nowNs(clockid_t clock)
    {
        timespec t {};
        clock_gettime(clock, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    static qint64 waitNs(QFile &schedstat)
    {
        if (!schedstat.isOpen() || !schedstat.seek(0))
            return 0;
        const QList<QByteArray> fields = schedstat.readAll().split(' ');
        return fields.size() >= 2 ? fields[1].trimmed().toLongLong() : 0;
    }

    void run()
    {
        QFile schedstat(QStringLiteral("/proc/thread-self/schedstat"));
        schedstat.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        qint64 last = nowNs(CLOCK_MONOTONIC);
        qint64 lastCpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
        qint64 lastWait = waitNs(schedstat);
        while (!m_stop) {
            const timespec beat { 0, 5000000 };
            clock_nanosleep(CLOCK_MONOTONIC, 0, &beat, nullptr);
            const qint64 now = nowNs(CLOCK_MONOTONIC);
            const qint64 cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
            const qint64 wait = waitNs(schedstat);
            const qint64 late = (now - last) / 1000000 - 5;
            if (late >= 20) {
                std::lock_guard lock(m_mutex);
                if (m_gaps.size() < 100000)
                    m_gaps.push_back({ now / 1000000, late, (cpu - lastCpu) / 1000000,
                        (wait - lastWait) / 1000000 });
            }
            last = now;
            lastCpu = cpu;
            lastWait = wait;
        }
    }

    std::atomic<bool> m_stop { false };
    mutable std::mutex m_mutex;
    std::vector<Gap> m_gaps;
    std::thread m_thread;
};

// The program's stalls of 50 ms or more, and how many of them the idle probe saw at the same
// time (it woke late by 20 ms or more in an overlapping stretch).
struct GoalStallCount
{
    int stalls = 0;
    int mostlyWaiting = 0;
    int sharedWithProbe = 0;
    qint64 longestNotShared = 0;
};

// Whether the idle probe woke late in a stretch that overlaps the program's stall.
bool ProbeLateToo(const std::vector<IdleProbe::Gap> &gaps, qint64 end, qint64 late)
{
    const qint64 begin = end - late - 5;
    return std::any_of(gaps.begin(), gaps.end(), [&](const IdleProbe::Gap &g) {
        return g.endMs >= begin && g.endMs - g.lateMs - 5 <= end;
    });
}

// Prints, as they come, the program's stalls of 50 ms or more that waiting for a CPU does not
// explain, so that what the program was doing in them is seen.
class StallWatch
{
public:
    void printNew(const QByteArray &output, const std::vector<IdleProbe::Gap> &gaps)
    {
        static const QRegularExpression stall(QStringLiteral(
            "^loop stall (\\d+) ms: (\\d+) ms running, (\\d+) ms waiting for a CPU.*ended at (\\d+) ms$"));
        const qsizetype end = output.lastIndexOf('\n') + 1;
        if (end <= m_seen)
            return;
        const QList<QByteArray> lines = output.mid(m_seen, end - m_seen).split('\n');
        m_seen = end;
        for (const QByteArray &bytes : lines) {
            const QString line = QString::fromLocal8Bit(bytes);
            const auto match = stall.match(line);
            if (!match.hasMatch())
                continue;
            const qint64 late = match.captured(1).toLongLong();
            if (late < 50 || match.captured(3).toLongLong() * 2 >= late)
                continue;
            const bool shared = ProbeLateToo(gaps, match.captured(4).toLongLong(), late);
            Print(QStringLiteral("  stall: %1%2").arg(line,
                shared ? QStringLiteral(" [the idle probe was late too]") : QString()));
        }
    }

private:
    qsizetype m_seen = 0;
};

GoalStallCount CountGoalStalls(const QByteArray &output, const std::vector<IdleProbe::Gap> &gaps)
{
    static const QRegularExpression stall(QStringLiteral(
        "^loop stall (\\d+) ms: (\\d+) ms running, (\\d+) ms waiting for a CPU.*ended at (\\d+) ms$"),
        QRegularExpression::MultilineOption);
    GoalStallCount count;
    auto it = stall.globalMatch(QString::fromLocal8Bit(output));
    while (it.hasNext()) {
        const auto match = it.next();
        const qint64 late = match.captured(1).toLongLong();
        if (late < 50)
            continue;
        ++count.stalls;
        if (match.captured(3).toLongLong() * 2 >= late)
            ++count.mostlyWaiting;
        if (ProbeLateToo(gaps, match.captured(4).toLongLong(), late))
            ++count.sharedWithProbe;
        else
            count.longestNotShared = std::max(count.longestNotShared, late);
    }
    return count;
}

// The program's stalls of 50 ms or more counted by the handler that ran in them (its figures
// left out), most frequent first.
QStringList GoalStallsByHandler(const QByteArray &output)
{
    static const QRegularExpression stall(QStringLiteral(
        "^loop stall (\\d+) ms: [^;]*; (.*); ended at \\d+ ms$"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression figure(QStringLiteral("\\d+ ms"));
    QMap<QString, int> counts;
    auto it = stall.globalMatch(QString::fromLocal8Bit(output));
    while (it.hasNext()) {
        const auto match = it.next();
        if (match.captured(1).toLongLong() >= 50)
            ++counts[match.captured(2).replace(figure, QStringLiteral("N ms"))];
    }
    std::vector<std::pair<int, QString>> sorted;
    for (auto c = counts.cbegin(); c != counts.cend(); ++c)
        sorted.emplace_back(c.value(), c.key());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    QStringList lines;
    for (const auto &[count, handler] : sorted)
        lines << QStringLiteral("%1 x %2").arg(count, 5).arg(handler);
    return lines;
}

// The machine's load average over the last minute.
QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readLine()).section(QLatin1Char(' '), 0, 0);
}

struct Tally
{
    int attacks = 0;
    int failures = 0;
    qint64 longestProbe = 0;
    qint64 peakRss = 0;
    QStringList problems;

    void add(const AttackStep &step)
    {
        ++attacks;
        longestProbe = std::max(longestProbe, step.probeMs);
        peakRss = std::max(peakRss, step.after.residentKb);
        const QString problem = step.problem();
        Print(QStringLiteral("  %1").arg(step.describe()));
        if (!problem.isEmpty()) {
            ++failures;
            problems << step.command + QStringLiteral(": ") + problem;
            Print(QStringLiteral("  PROBLEM %1").arg(problem));
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    if (isPartnerMode(argc, argv))
        return runAttackPartner(argc, argv);
    QCoreApplication app(argc, argv);
    QString program;
    int minutes = 60;
    bool full = true;
    quint32 seed = 1;
    QStringList only;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == u"--program" && i + 1 < args.size())
            program = args[++i];
        else if (args[i] == u"--minutes" && i + 1 < args.size())
            minutes = args[++i].toInt();
        else if (args[i] == u"--seed" && i + 1 < args.size())
            seed = args[++i].toUInt();
        else if (args[i] == u"--no-full")
            full = false;
        else if (args[i] == u"--attack" && i + 1 < args.size())
            only << args[++i];
        else {
            Print(QStringLiteral("usage: tabla_soak --program <path> [--minutes N] [--no-full] "
                                 "[--seed S] [--attack \"<command>\"]..."));
            return 2;
        }
    }

    Namespace ns(QStringLiteral("sk"));
    QString problem;
    switch (ns.setUp(problem)) {
    case Namespace::SetUp::Unavailable:
        Print(QStringLiteral("no network namespace: ") + problem);
        return 77;
    case Namespace::SetUp::Failed:
        Print(QStringLiteral("the namespace was made but not joined: ") + problem);
        return 1;
    case Namespace::SetUp::Ready:
        break;
    }
    IdleProbe idle;
    const int port = freeProgramPort();
    ProgramProcess tabla;
    if (!tabla.start(program, port, { QStringLiteral("TABLA_REPORT_STALLS=1") }, problem)) {
        Print(problem);
        return 1;
    }
    PartnerProcess partner;
    if (!partner.start(ns, QCoreApplication::applicationFilePath(), port, problem)) {
        Print(problem);
        return 1;
    }
    AttackRun run(tabla, partner, ns);
    problem = run.warmUp();
    if (!problem.isEmpty()) {
        Print(problem);
        Print(QString::fromLocal8Bit(tabla.output()));
        return 1;
    }
    const ProcessFigures base = run.baseline();
    Print(QStringLiteral("program %1 on port %2, pid %3").arg(program).arg(port).arg(tabla.pid()));
    Print(QStringLiteral("baseline: %1").arg(base.describe()));

    Tally tally;
    StallWatch watch;
    const auto add = [&](const AttackStep &step) {
        tally.add(step);
        watch.printNew(tabla.output(), idle.gaps());
    };
    QElapsedTimer clock;
    clock.start();
    for (const QString &command : std::as_const(only)) {
        add(run.run(command, 3600000, 30000));
        Print(
            QStringLiteral("  longest loop stall so far %1 ms").arg(LongestStall(tabla.output())));
    }
    if (full && only.isEmpty()) {
        Print(QStringLiteral("full counts:"));
        const std::pair<const char *, int> attacks[] {
            { "sessions 6000", 3600000 },
            { "flood-out 500", 1800000 },
            { "chat 20", 1800000 },
            { "unread 120", 600000 },
            { "holder", 120000 },
            { "reconnect 50", 600000 },
        };
        for (const auto &[command, timeout] : attacks) {
            add(run.run(QString::fromLatin1(command), timeout, 30000));
            if (!tabla.alive())
                break;
        }
        if (tabla.alive()) {
            qint64 gone = -1;
            add(run.vanish(90000, &gone));
            Print(QStringLiteral("  the vanished partner was let go after %1 ms").arg(gone));
        }
        const ProcessFigures after = processFigures(tabla.pid());
        Print(QStringLiteral("after the full counts (%1 s): %2, memory %3 kB over the baseline, "
                             "longest loop stall %4 ms")
                  .arg(clock.elapsed() / 1000)
                  .arg(after.describe())
                  .arg(after.residentKb - base.residentKb)
                  .arg(LongestStall(tabla.output())));
    }

    if (minutes > 0 && tabla.alive()) {
        Print(QStringLiteral("mixed attacks and honest sessions for %1 min:").arg(minutes));
        QRandomGenerator random(seed);
        const QStringList mix {
            QStringLiteral("honest 5"),
            QStringLiteral("honest 5"),
            QStringLiteral("honest 5"),
            QStringLiteral("sessions 50"),
            QStringLiteral("flood-out 30"),
            QStringLiteral("chat 1"),
            QStringLiteral("unread 5"),
            QStringLiteral("reconnect 10"),
            QStringLiteral("holder"),
        };
        QElapsedTimer mixed;
        mixed.start();
        qint64 nextSample = 0;
        qint64 nextVanish = 5 * 60 * 1000;
        while (mixed.elapsed() < qint64(minutes) * 60 * 1000 && tabla.alive()) {
            if (mixed.elapsed() >= nextSample) {
                const ProcessFigures now = processFigures(tabla.pid());
                const QByteArray output = tabla.output();
                const GoalStallCount goal = CountGoalStalls(output, idle.gaps());
                const auto [ownStall, workStall] = LongestOwnStall(output);
                const QStringList fields {
                    QStringLiteral("sample t=%1s").arg(mixed.elapsed() / 1000),
                    now.describe(),
                    QStringLiteral("growth=%1kB").arg(now.residentKb - base.residentKb),
                    QStringLiteral("longestStall=%1ms").arg(LongestStall(output)),
                    QStringLiteral("longestOwnStall=%1ms").arg(ownStall),
                    QStringLiteral("longestRunning=%1ms").arg(workStall),
                    QStringLiteral("stallsOver50ms=%1 (mostlyWaiting=%2 idleProbeLateToo=%3)")
                        .arg(goal.stalls)
                        .arg(goal.mostlyWaiting)
                        .arg(goal.sharedWithProbe),
                    QStringLiteral("longestIdleProbeLate=%1ms").arg(idle.longest().lateMs),
                    QStringLiteral("longestProbe=%1ms").arg(tally.longestProbe),
                    QStringLiteral("attacks=%1 failures=%2").arg(tally.attacks).arg(tally.failures),
                    QStringLiteral("load=%1").arg(LoadAverage()),
                };
                Print(fields.join(QLatin1Char(' ')));
                nextSample += 60 * 1000;
            }
            if (mixed.elapsed() >= nextVanish) {
                qint64 gone = -1;
                add(run.vanish(90000, &gone));
                nextVanish += 10 * 60 * 1000;
                continue;
            }
            const QString command = mix[int(random.bounded(quint32(mix.size())))];
            add(run.run(command, 600000, 30000));
        }
    }

    const ProcessFigures end = processFigures(tabla.pid());
    const bool alive = tabla.alive();
    Print(QStringLiteral("summary: %1 attacks in %2 s, %3 failed; program %4")
              .arg(tally.attacks)
              .arg(clock.elapsed() / 1000)
              .arg(tally.failures)
              .arg(alive ? QStringLiteral("alive") : QStringLiteral("DEAD")));
    Print(QStringLiteral("  resident memory: baseline %1 kB, end %2 kB (growth %3 kB), peak %4 kB")
              .arg(base.residentKb)
              .arg(end.residentKb)
              .arg(end.residentKb - base.residentKb)
              .arg(std::max(tally.peakRss, end.residentKb)));
    Print(QStringLiteral("  descriptors: baseline %1, end %2; sockets: baseline %3, end %4")
              .arg(base.descriptors)
              .arg(end.descriptors)
              .arg(base.sockets)
              .arg(end.sockets));
    const QByteArray output = tabla.output();
    const GoalStallCount goal = CountGoalStalls(output, idle.gaps());
    const IdleProbe::Gap idleLongest = idle.longest();
    const auto [ownStall, workStall] = LongestOwnStall(output);
    Print(QStringLiteral("  longest fresh-handshake reply %1 ms; longest event-loop stall %2 ms, "
                         "longest not explained by waiting for a CPU %3 ms, longest running "
                         "(the program's own work) %4 ms")
              .arg(tally.longestProbe)
              .arg(LongestStall(output))
              .arg(ownStall)
              .arg(workStall));
    Print(QStringLiteral("  stalls of 50 ms or more: %1; mostly waiting for a CPU: %2; at the same "
                         "time as a late wake of the idle probe: %3; the longest without one: "
                         "%4 ms")
              .arg(goal.stalls)
              .arg(goal.mostlyWaiting)
              .arg(goal.sharedWithProbe)
              .arg(goal.longestNotShared));
    Print(QStringLiteral("  the idle probe (a driver thread sleeping 5 ms at a time) woke late by "
                         "20 ms or more %1 times, at most %2 ms (%3 ms running, %4 ms waiting for "
                         "a CPU)")
              .arg(idle.gaps().size())
              .arg(idleLongest.lateMs)
              .arg(idleLongest.runningMs)
              .arg(idleLongest.waitingMs));
    Print(QStringLiteral("  the longest stall: ") + LongestStallLine(output));
    Print(QStringLiteral("  stalls of 50 ms or more by handler:"));
    for (const QString &line : GoalStallsByHandler(output))
        Print(QStringLiteral("    ") + line);
    for (const QString &p : std::as_const(tally.problems))
        Print(QStringLiteral("  problem: ") + p);
    const QString sanitizer = tabla.sanitizerReport();
    if (!sanitizer.isEmpty())
        Print(QStringLiteral("  sanitizer: ") + sanitizer);
    return alive && tally.failures == 0 ? 0 : 1;
}
