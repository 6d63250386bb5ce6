#include "heartbeat.h"

#include <algorithm>

namespace tabla {

namespace {

// The clocks are looked at this many times per beat interval (or silence limit, whichever
// is shorter), so a beat or the silence is noticed at most that fraction late.
constexpr int ChecksPerInterval = 5;

} // namespace

Heartbeat::Heartbeat(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Heartbeat::check);
}

void Heartbeat::setBeatInterval(int ms)
{
    m_beatIntervalMs = std::max(ms, 1);
    schedule();
}

void Heartbeat::setSilenceLimit(int ms)
{
    m_silenceLimitMs = std::max(ms, 1);
    schedule();
}

void Heartbeat::start()
{
    m_sinceSent.start();
    m_sinceReceived.start();
    m_timer.start();
    schedule();
}

void Heartbeat::stop()
{
    m_timer.stop();
}

void Heartbeat::schedule()
{
    m_timer.setInterval(
        std::max(1, std::min(m_beatIntervalMs, m_silenceLimitMs) / ChecksPerInterval));
}

void Heartbeat::noteSent()
{
    m_sinceSent.restart();
}

void Heartbeat::noteReceived()
{
    m_sinceReceived.restart();
}

void Heartbeat::check()
{
    if (m_sinceReceived.elapsed() >= m_silenceLimitMs) {
        m_sinceReceived.restart();
        emit partnerSilent();
        // The receiver may have stopped the clocks, or the session is gone.
        if (!m_timer.isActive())
            return;
    }
    if (m_sinceSent.elapsed() >= m_beatIntervalMs) {
        m_sinceSent.restart();
        emit beatDue();
    }
}

} // namespace tabla
