// For scripts/bench-soak.sh: the event loop's stalls, and where they come from.
//
// A 5 ms timer notes how late each of its timeouts comes. A stall is told apart by what the
// main thread did meanwhile: running (its own CPU time), waiting for a CPU while it could have
// run (the machine busy with other processes: the kernel's run-queue delay for the thread) or
// neither (asleep, e.g. blocked in a system call). The application object times every event it
// delivers, so a stall names the longest handler that ran in it, by its receiver and the
// receiver's owners.
//
// Lines on standard error, for the soak driver:
//   loop stall <ms> ms: <ms> ms running, <ms> ms waiting for a CPU, <ms> ms asleep; <handler>;
//   ended at <ms of CLOCK_MONOTONIC> ms
// for a stall longer than every earlier one, and for every stall of 50 ms or more;
//   loop stall max <ms> ms in the last 10 s (<ms> ms not waiting for a CPU, <ms> ms running),
//   <ms> ms overall (<ms> ms not waiting for a CPU, <ms> ms running)
// every 10 s, each figure the longest of its kind (they may come from different stalls).
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <functional>
#include <vector>

namespace tabla {

class StallReporter;

// The program's application object: with a stall reporter attached, it times each event it
// delivers and hands the long ones to the reporter. Without one it only delivers.
class TimedApplication : public QApplication
{
public:
    TimedApplication(int &argc, char **argv);
    ~TimedApplication() override;

    void setStallReporter(StallReporter *reporter) { m_reporter = reporter; }
    bool notify(QObject *receiver, QEvent *event) override;

private:
    StallReporter *m_reporter = nullptr;
    int m_depth = 0;
};

// What the main thread did between two beats.
struct StallFigures
{
    qint64 lateMs = 0; // how much later than due the beat came
    qint64 gapMs = 0; // wall time between the two beats
    qint64 runningMs = 0; // CPU time of the main thread
    qint64 waitingMs = 0; // runnable but not running: the machine was busy
    qint64 asleepMs() const { return std::max<qint64>(0, gapMs - runningMs - waitingMs); }
    // The part of the stall that waiting for a CPU does not explain.
    qint64 ownMs() const { return std::max<qint64>(0, lateMs - waitingMs); }
    // The part of the stall the program spent running: its own work.
    qint64 workMs() const { return std::min(lateMs, runningMs); }
};

class StallReporter : public QObject
{
public:
    using Sink = std::function<void(const QString &line)>;

    // Lines go to the sink (standard error when none is given).
    explicit StallReporter(QObject *parent, Sink sink = {});

    // The classes of an event's receiver and of its owners, innermost first, taken before the
    // event is delivered (a handler may delete its receiver).
    static constexpr int ChainLength = 4;
    using Chain = std::array<const QMetaObject *, ChainLength>;
    static Chain chainOf(const QObject *receiver);

    // The application object reports every event it delivered, with the nesting depth at which
    // it ran and its wall time, in nanoseconds of the reporter's clock.
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    void eventDelivered(const Chain &receiver, int eventType, int depth, qint64 startNs,
        qint64 endNs);

    qint64 longestMs() const { return m_longest; }
    qint64 longestOwnMs() const { return m_longestOwn; }
    qint64 longestWorkMs() const { return m_longestWork; }

    static constexpr qint64 BeatMs = 5;
    static constexpr qint64 WindowMs = 10000;
    // Every stall at least this long is printed, not only a new longest one.
    static constexpr qint64 GoalMs = 50;
    // Events shorter than this are not kept for naming a stall.
    static constexpr qint64 NotedEventNs = 1000000;

private:
    // Writes lines to standard error on a thread of its own, in order.
    class LineWriter
    {
    public:
        LineWriter();
        ~LineWriter();
        void write(QByteArray line);

    private:
        void run();

        std::mutex m_mutex;
        std::condition_variable m_wake;
        std::deque<QByteArray> m_lines;
        bool m_stop = false;
        std::thread m_thread;
    };

    struct Delivered
    {
        Chain receiver {};
        int eventType = 0;
        int depth = 0;
        qint64 startNs = 0;
        qint64 endNs = 0;
    };

    void beat();
    QString describeHandlers(qint64 sinceNs) const;
    qint64 threadCpuNs() const;
    qint64 threadWaitNs() const;

    std::unique_ptr<LineWriter> m_writer;
    Sink m_sink;
    QTimer m_beat;
    QElapsedTimer m_clock;
    qint64 m_lastBeatNs = 0;
    qint64 m_lastCpuNs = 0;
    qint64 m_lastWaitNs = 0;
    qint64 m_windowStartNs = 0;
    qint64 m_windowLongest = 0;
    qint64 m_windowLongestOwn = 0;
    qint64 m_longest = 0;
    qint64 m_longestOwn = 0;
    qint64 m_longestWork = 0;
    qint64 m_windowLongestWork = 0;
    int m_schedstat = -1;
    // Long events delivered since the previous beat, kept to name a stall's handler.
    std::vector<Delivered> m_delivered;
};

} // namespace tabla
