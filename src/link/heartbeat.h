// The pulse of a session's link, when both copies speak the "beat1" extension: this copy
// writes a tiny record when it has written nothing for a while, and a partner from whom
// nothing at all has arrived for much longer is taken for gone, even while its TCP
// connection stays open (a copy that hangs, a route that swallows everything).
//
// The clock knows nothing of sockets or records: the connection tells it what was written
// and what arrived, and acts on its two signals.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace tabla {

class Heartbeat : public QObject
{
    Q_OBJECT
public:
    // A beat goes out after this long without a record written.
    static constexpr int DefaultBeatIntervalMs = 10000;
    // The partner is taken for gone after this long without a byte from it: three beats
    // that did not come.
    static constexpr int DefaultSilenceLimitMs = 30000;

    explicit Heartbeat(QObject *parent = nullptr);

    void setBeatInterval(int ms);
    int beatInterval() const { return m_beatIntervalMs; }
    void setSilenceLimit(int ms);
    int silenceLimit() const { return m_silenceLimitMs; }

    // The clocks run from now (the session's connection opened) until stop.
    void start();
    void stop();
    bool running() const { return m_timer.isActive(); }

    // This copy wrote a record; something arrived from the partner.
    void noteSent();
    void noteReceived();

Q_SIGNALS:
    // Nothing was written for the beat interval. Repeats every interval while nothing is.
    void beatDue();
    // Nothing arrived for the silence limit. Repeats every limit while nothing does.
    void partnerSilent();

private:
    void check();
    void schedule();

    QTimer m_timer;
    QElapsedTimer m_sinceSent;
    QElapsedTimer m_sinceReceived;
    int m_beatIntervalMs = DefaultBeatIntervalMs;
    int m_silenceLimitMs = DefaultSilenceLimitMs;
};

} // namespace tabla
