#include "stallreport.h"

#include <QEvent>
#include <QMetaEnum>
#include <algorithm>
#include <cstdio>
#include <ctime>
// The scheduler's figures of a thread are Linux's own (/proc); elsewhere the report has the
// thread's CPU time and no figure for its time spent waiting to run.
#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tabla {

TimedApplication::TimedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

TimedApplication::~TimedApplication()
{
    m_reporter = nullptr;
}

bool TimedApplication::notify(QObject *receiver, QEvent *event)
{
    // Without a reporter the delivery is not timed at all.
    if (!m_reporter)
        return QApplication::notify(receiver, event);
    // Read before delivery: the handler may delete the receiver.
    const StallReporter::Chain chain = StallReporter::chainOf(receiver);
    const int type = event->type();
    // A handler that sends an event or opens a nested loop comes back into notify(), so a delivery
    // made inside another gets a greater depth.
    const int depth = ++m_depth;
    const qint64 start = m_reporter->nowNs();
    const bool accepted = QApplication::notify(receiver, event);
    // The handler may have changed m_reporter, so it is tested again before each use.
    const qint64 end = m_reporter ? m_reporter->nowNs() : start;
    --m_depth;
    if (m_reporter && end - start >= StallReporter::NotedEventNs)
        m_reporter->eventDelivered(chain, type, depth, start, end);
    return accepted;
}

StallReporter::StallReporter(QObject *parent, Sink sink)
    : QObject(parent)
    , m_sink(std::move(sink))
{
    if (!m_sink) {
        // Standard error is written by a thread of its own: a write to a file can wait (for
        // the file system's journal, say), and the report must not stall the loop it watches.
        m_writer = std::make_unique<LineWriter>();
        m_sink
            = [writer = m_writer.get()](const QString &line) { writer->write(line.toLocal8Bit()); };
    }
    // This thread's scheduler figures; the second is the time it spent runnable but not running.
#ifdef Q_OS_LINUX
    m_schedstat = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#endif
    m_clock.start();
    m_lastCpuNs = threadCpuNs();
    m_lastWaitNs = threadWaitNs();
    m_beat.setTimerType(Qt::PreciseTimer);
    m_beat.setInterval(int(BeatMs));
    connect(&m_beat, &QTimer::timeout, this, &StallReporter::beat);
    m_beat.start();
}

StallReporter::LineWriter::LineWriter()
    : m_thread([this] { run(); })
{ }

StallReporter::LineWriter::~LineWriter()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, or the writer could test the flag, miss the wake-up and sleep on
        // while join() waits for it.
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void StallReporter::LineWriter::write(QByteArray line)
{
    {
        std::lock_guard lock(m_mutex);
        // A writer that cannot keep up loses lines rather than memory.
        if (m_lines.size() < 1000)
            m_lines.push_back(std::move(line));
    }
    m_wake.notify_one();
}

void StallReporter::LineWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_lines.empty(); });
        while (!m_lines.empty()) {
            const QByteArray line = std::move(m_lines.front());
            m_lines.pop_front();
            // Unlocked while printing, so that write() does not wait for standard error; locked
            // again before the queue is looked at.
            lock.unlock();
            std::fprintf(stderr, "%s\n", line.constData());
            std::fflush(stderr);
            lock.lock();
        }
        // Looked at only once the queue is empty, so lines already queued are printed before the
        // thread ends.
        if (m_stop)
            return;
    }
}

// Keeps the class descriptions, not the objects, so the chain can still be named after the
// receiver is deleted. Unused places stay null and mark the end.
StallReporter::Chain StallReporter::chainOf(const QObject *receiver)
{
    Chain chain {};
    for (int i = 0; i < ChainLength && receiver; ++i, receiver = receiver->parent())
        chain[size_t(i)] = receiver->metaObject();
    return chain;
}

void StallReporter::eventDelivered(
    const Chain &receiver, int eventType, int depth, qint64 startNs, qint64 endNs)
{
    // Bounded: a stall is named by its longest handlers, and a few hundred cover any stall.
    if (m_delivered.size() < 1024)
        m_delivered.push_back({ receiver, eventType, depth, startNs, endNs });
}

// Counts the calling thread only, so beats must run in the thread that made the reporter, the one
// the schedstat descriptor belongs to.
qint64 StallReporter::threadCpuNs() const
{
    timespec cpu {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
}

qint64 StallReporter::threadWaitNs() const
{
#ifdef Q_OS_LINUX
    if (m_schedstat < 0)
        return 0;
    char text[128];
    const ssize_t n = ::pread(m_schedstat, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return 0;
    return qint64(waiting);
#else
    return 0;
#endif
}

namespace {

// The receiver comes first and its parents follow, as in "QLabel < QWidget"; a null receiver gives
// "?".
QString describeChain(const StallReporter::Chain &chain)
{
    QStringList names;
    for (const QMetaObject *meta : chain) {
        if (!meta)
            break;
        names << QString::fromLatin1(meta->className());
    }
    return names.isEmpty() ? QStringLiteral("?") : names.join(QStringLiteral(" < "));
}

QString eventName(int type)
{
    // Types without a name in the enum, such as a program's own 1001, are shown as numbers.
    const char *key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key ? QString::fromLatin1(key) : QString::number(type);
}

} // namespace

QString StallReporter::describeHandlers(qint64 sinceNs) const
{
    // Only handlers that began after the previous beat ran inside this stall; one that began
    // earlier holds a nested loop in which the beat itself ran.
    const Delivered *longest = nullptr;
    for (const Delivered &d : m_delivered) {
        if (d.startNs >= sinceNs
            && (!longest || d.endNs - d.startNs > longest->endNs - longest->startNs))
            longest = &d;
    }
    if (!longest)
        return QStringLiteral("no handler ran 1 ms or more");
    auto describe = [](const Delivered &d) {
        return QStringLiteral("%1 ms in %2 to %3")
            .arg((d.endNs - d.startNs) / 1000000)
            .arg(eventName(d.eventType), describeChain(d.receiver));
    };
    // The longest handler nested in it says which part of it took the time.
    const Delivered *inner = nullptr;
    for (const Delivered &d : m_delivered) {
        if (d.depth > longest->depth && d.startNs >= longest->startNs && d.endNs <= longest->endNs
            && (!inner || d.endNs - d.startNs > inner->endNs - inner->startNs))
            inner = &d;
    }
    QString text = QStringLiteral("longest handler ") + describe(*longest);
    if (inner)
        text += QStringLiteral(", within it ") + describe(*inner);
    return text;
}

void StallReporter::beat()
{
    const qint64 now = nowNs();
    const qint64 cpu = threadCpuNs();
    const qint64 wait = threadWaitNs();
    StallFigures f;
    f.gapMs = (now - m_lastBeatNs) / 1000000;
    // Only the part beyond the interval is late: were BeatMs 10, a gap of 35 ms would be 25 ms
    // late. A beat that comes early counts as 0.
    f.lateMs = std::max<qint64>(0, f.gapMs - BeatMs);
    // Running and waiting cover the whole gap, so together they can exceed the lateness.
    f.runningMs = (cpu - m_lastCpuNs) / 1000000;
    f.waitingMs = (wait - m_lastWaitNs) / 1000000;

    // Compared before m_longest is raised, or no stall could ever be a new record.
    const bool longest = f.lateMs > m_longest;
    m_longest = std::max(m_longest, f.lateMs);
    m_longestOwn = std::max(m_longestOwn, f.ownMs());
    m_windowLongest = std::max(m_windowLongest, f.lateMs);
    m_windowLongestOwn = std::max(m_windowLongestOwn, f.ownMs());
    m_longestWork = std::max(m_longestWork, f.workMs());
    m_windowLongestWork = std::max(m_windowLongestWork, f.workMs());
    // After a first stall of 12 ms, one of 11 ms is reported only if it reaches GoalMs, while one
    // of 15 ms is a new record and is reported anyway.
    if ((longest && f.lateMs >= 10) || f.lateMs >= GoalMs) {
        timespec monotonic {};
        clock_gettime(CLOCK_MONOTONIC, &monotonic);
        m_sink(QStringLiteral("loop stall %1 ms: %2 ms running, %3 ms waiting for a CPU, "
                              "%4 ms asleep; %5; ended at %6 ms")
                   .arg(f.lateMs)
                   .arg(f.runningMs)
                   .arg(f.waitingMs)
                   .arg(f.asleepMs())
                   .arg(describeHandlers(m_lastBeatNs))
                   .arg(qint64(monotonic.tv_sec) * 1000 + monotonic.tv_nsec / 1000000));
    }
    // A window closes on the first beat after its time is up, so a stall can stretch it. The
    // overall figures are not reset.
    if (now - m_windowStartNs >= WindowMs * 1000000) {
        m_sink(QStringLiteral("loop stall max %1 ms in the last 10 s (%2 ms not waiting for a "
                              "CPU, %3 ms running), %4 ms overall (%5 ms not waiting for a CPU, "
                              "%6 ms running)")
                   .arg(m_windowLongest)
                   .arg(m_windowLongestOwn)
                   .arg(m_windowLongestWork)
                   .arg(m_longest)
                   .arg(m_longestOwn)
                   .arg(m_longestWork));
        m_windowStartNs = now;
        m_windowLongest = 0;
        m_windowLongestOwn = 0;
        m_windowLongestWork = 0;
    }
    // Done last, because describeHandlers() needs the list and the old m_lastBeatNs. The readings
    // from the top of the beat are stored, so the beat's own work counts towards the next gap.
    m_delivered.clear();
    m_lastBeatNs = now;
    m_lastCpuNs = cpu;
    m_lastWaitNs = wait;
}

} // namespace tabla
