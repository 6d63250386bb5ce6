// The phase and the clocks of a session whose link dropped: the short wait for the partner's
// last records before the choice to hold it, the hold itself, and the attempts to reach the
// partner again. It touches no socket: the Connection acts on its signals (resume.cpp).
#pragma once

#include <QObject>
#include <QTimer>

namespace tabla {

class SessionHold : public QObject
{
    Q_OBJECT
public:
    // How long a dropped session is held for its partner to come back.
    static constexpr int DefaultHoldTimeMs = 120000;
    // The attempts to connect again to a held session's partner: the first after FirstRetryMs,
    // each later one after twice the wait before, at most MaxRetryMs; an attempt that has not
    // connected in AttemptTimeoutMs is given up for the next.
    static constexpr int FirstRetryMs = 200;
    static constexpr int MaxRetryMs = 4000;
    static constexpr int AttemptTimeoutMs = 5000;
    // A lost link waits for the partner's other connection to close, this long at most, before
    // the session is held: a farewell may still be on its way there.
    static constexpr int DecisionWaitMs = 1000;

    enum class Phase : quint8 {
        None, // the session's link is up (or there is no session)
        Deciding, // the link was lost; the choice to hold waits for the partner's last records
        Holding, // the session waits for its partner to come back
    };

    explicit SessionHold(QObject *parent = nullptr);

    Phase phase() const { return m_phase; }
    bool holding() const { return m_phase == Phase::Holding; }
    bool deciding() const { return m_phase == Phase::Deciding; }
    void setHoldTime(int ms) { m_holdTimeMs = ms; }
    int holdTime() const { return m_holdTimeMs; }

    // None -> Deciding: decisionDue comes after DecisionWaitMs unless the choice is made
    // first. Nothing while already deciding.
    void startDeciding();
    // Deciding -> None, the choice made (or dropped with the session); false when there was
    // none to make.
    bool endDeciding();
    // -> Holding: expired comes after the hold time; with retry, the first attempt after
    // FirstRetryMs (retryDue).
    void begin(bool retry);
    // Holding -> None and every clock stopped; false when nothing was held.
    bool stop();
    // The next attempt (retryDue), unless one is already due; each waits twice as long as the
    // one before, up to MaxRetryMs. Only while holding.
    void scheduleRetry();
    // An attempt under way: attemptTimedOut after AttemptTimeoutMs unless stopped.
    void startAttempt() { m_attemptTimer.start(AttemptTimeoutMs); }
    void stopAttempt() { m_attemptTimer.stop(); }

Q_SIGNALS:
    void decisionDue();
    void expired();
    void retryDue();
    void attemptTimedOut();

private:
    Phase m_phase = Phase::None;
    int m_holdTimeMs = DefaultHoldTimeMs;
    int m_retryDelayMs = FirstRetryMs;
    QTimer m_decisionTimer;
    QTimer m_holdTimer; // the end of the hold
    QTimer m_retryTimer; // the next attempt to reach the partner
    QTimer m_attemptTimer; // an attempt under way is given up
};

} // namespace tabla
