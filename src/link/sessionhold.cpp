/*
 * Runs a dropped link's phase on four single-shot timers and reports through signals. No timeout
 * changes the phase; only startDeciding(), endDeciding(), begin() and stop() do.
 */
#include "sessionhold.h"

#include <algorithm>

namespace tabla {

SessionHold::SessionHold(QObject *parent)
    : QObject(parent)
{
    for (QTimer *timer : { &m_decisionTimer, &m_holdTimer, &m_retryTimer, &m_attemptTimer })
        timer->setSingleShot(true);
    connect(&m_decisionTimer, &QTimer::timeout, this, &SessionHold::decisionDue);
    connect(&m_holdTimer, &QTimer::timeout, this, [this] {
        if (holding())
            emit expired();
    });
    connect(&m_retryTimer, &QTimer::timeout, this, &SessionHold::retryDue);
    connect(&m_attemptTimer, &QTimer::timeout, this, &SessionHold::attemptTimedOut);
}

void SessionHold::startDeciding()
{
    // Starting again would restart the timer and prolong the wait.
    if (m_phase == Phase::Deciding)
        return;
    m_phase = Phase::Deciding;
    m_decisionTimer.start(DecisionWaitMs);
}

bool SessionHold::endDeciding()
{
    m_decisionTimer.stop();
    if (m_phase != Phase::Deciding)
        return false;
    m_phase = Phase::None;
    return true;
}

void SessionHold::begin(bool retry)
{
    m_phase = Phase::Holding;
    m_decisionTimer.stop();
    m_holdTimer.start(m_holdTimeMs);
    m_retryDelayMs = FirstRetryMs;
    if (retry)
        m_retryTimer.start(m_retryDelayMs);
}

// Leaves a Deciding phase and its timer alone; endDeciding() ends those.
bool SessionHold::stop()
{
    const bool wasHolding = holding();
    if (wasHolding)
        m_phase = Phase::None;
    m_holdTimer.stop();
    m_retryTimer.stop();
    m_attemptTimer.stop();
    return wasHolding;
}

void SessionHold::scheduleRetry()
{
    // A pending retry keeps its time and the delay does not grow.
    if (!holding() || m_retryTimer.isActive())
        return;
    m_retryTimer.start(m_retryDelayMs);
    // Doubled after use: successive calls following begin() wait 200, 400, 800, 1600, 3200, then
    // 4000 ms.
    m_retryDelayMs = std::min(m_retryDelayMs * 2, MaxRetryMs);
}

} // namespace tabla
