// The soak benchmark's driver (scripts/bench-soak.sh): the built program as a process,
// attacked over real sockets from a network namespace by a partner process (this same
// program in partner mode), first with the full counts of every attack, then for a given
// time with attacks and honest sessions mixed at random. Prints, as it goes, every attack
// with the program's figures after it (resident memory, descriptors, sockets, the reply time
// of a fresh handshake), a sample of the figures every minute, and a summary at the end:
// memory growth, the longest reply and the longest stall of the program's event loop (the
// program prints its stalls when TABLA_REPORT_STALLS is set).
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
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>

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
    QElapsedTimer clock;
    clock.start();
    for (const QString &command : std::as_const(only)) {
        tally.add(run.run(command, 3600000, 30000));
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
            tally.add(run.run(QString::fromLatin1(command), timeout, 30000));
            if (!tabla.alive())
                break;
        }
        if (tabla.alive()) {
            qint64 gone = -1;
            tally.add(run.vanish(90000, &gone));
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
                Print(QStringLiteral("sample t=%1s %2 growth=%3kB longestStall=%4ms "
                                     "longestProbe=%5ms attacks=%6 failures=%7")
                          .arg(mixed.elapsed() / 1000)
                          .arg(now.describe())
                          .arg(now.residentKb - base.residentKb)
                          .arg(LongestStall(tabla.output()))
                          .arg(tally.longestProbe)
                          .arg(tally.attacks)
                          .arg(tally.failures));
                nextSample += 60 * 1000;
            }
            if (mixed.elapsed() >= nextVanish) {
                qint64 gone = -1;
                tally.add(run.vanish(90000, &gone));
                nextVanish += 10 * 60 * 1000;
                continue;
            }
            const QString command = mix[int(random.bounded(quint32(mix.size())))];
            tally.add(run.run(command, 600000, 30000));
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
    Print(QStringLiteral("  longest fresh-handshake reply %1 ms; longest event-loop stall %2 ms")
              .arg(tally.longestProbe)
              .arg(LongestStall(tabla.output())));
    for (const QString &p : std::as_const(tally.problems))
        Print(QStringLiteral("  problem: ") + p);
    const QString sanitizer = tabla.sanitizerReport();
    if (!sanitizer.isEmpty())
        Print(QStringLiteral("  sanitizer: ") + sanitizer);
    return alive && tally.failures == 0 ? 0 : 1;
}
