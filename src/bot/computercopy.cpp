#include "bot/computercopy.h"

#include "bot/playworker.h"

namespace tabla::bot {

ComputerCopy::ComputerCopy(ai::Level level, quint64 seed, QObject *parent)
    : QObject(parent)
    , m_level(level)
    , m_engine(this)
    , m_driver(m_engine)
    , m_worker(std::make_unique<PlayWorker>(level, seed))
{
    m_engine.setAnimated(false);
    m_workTimer.setInterval(0);
    connect(&m_workTimer, &QTimer::timeout, this, &ComputerCopy::work);
    m_pauseTimer.setSingleShot(true);
    connect(&m_pauseTimer, &QTimer::timeout, this, [this] {
        m_paused = true;
        look();
    });
    // Nobody sees this copy's board, and the driver hands its moves to the game as plays:
    // the board is never painted.
}

ComputerCopy::~ComputerCopy()
{
    m_workTimer.stop();
    m_pauseTimer.stop();
    m_worker.reset(); // waits for a play being chosen
    m_engine.setHost(nullptr);
}

QString ComputerCopy::name() const
{
    return QStringLiteral("Компютър ") + levelName(m_level);
}

void ComputerCopy::setLevel(ai::Level level)
{
    m_level = level;
    m_worker->setLevel(level);
}

void ComputerCopy::setTimerActive(bool on)
{
    if (on && !m_workTimer.isActive())
        m_workTimer.start();
    else if (!on)
        m_workTimer.stop();
}

void ComputerCopy::presentationChanged()
{
    scheduleLook();
}

void ComputerCopy::sendRecord(const Record &record)
{
    if (m_link)
        m_link->sendRecord(record);
}

void ComputerCopy::closeNewestIncoming()
{
    if (m_link)
        m_link->closeNewestIncoming();
}

void ComputerCopy::endSession()
{
    m_worker->cancel();
    m_driver.reset();
    m_gameOverSeen = false;
    if (m_link)
        m_link->endSession();
}

void ComputerCopy::sessionStarted()
{
    m_worker->cancel();
    m_driver.reset();
    m_gameOverSeen = false;
    if (m_link)
        m_link->sessionStarted();
}

void ComputerCopy::rememberPartner(const QString &name)
{
    if (m_link)
        m_link->rememberPartner(name);
}

void ComputerCopy::work()
{
    m_engine.tick();
    watchGameEnd();
    scheduleLook();
}

void ComputerCopy::scheduleLook()
{
    if (m_lookScheduled)
        return;
    m_lookScheduled = true;
    QMetaObject::invokeMethod(this, &ComputerCopy::look, Qt::QueuedConnection);
}

void ComputerCopy::look()
{
    m_lookScheduled = false;
    if (!m_driver.wantsToAct()) {
        // The pause starts afresh once there is something to do again.
        m_paused = false;
        m_pauseTimer.stop();
        return;
    }
    if (m_pauseMs > 0 && !m_paused) {
        if (!m_pauseTimer.isActive())
            m_pauseTimer.start(m_pauseMs);
        return;
    }
    m_paused = false;
    const Driver::Action action = m_driver.act();
    watchGameEnd();
    if (action == Driver::Action::NeedPlay) {
        m_worker->request(m_driver.task(), [this](const model::Play &play) {
            m_driver.takePlay(play);
            scheduleLook();
        });
    }
    scheduleLook();
}

void ComputerCopy::watchGameEnd()
{
    const bool over = m_engine.animation().gameOverShowing;
    if (over) {
        if (!m_gameOverSeen) {
            // A play being chosen or made belongs to the game that ended.
            m_worker->cancel();
            m_driver.reset();
            m_endingMode = m_engine.gameMode();
        }
        // Crossing resignations are settled during the period; the trays are what the
        // scoring reads at its end.
        m_endingWon = m_engine.turnState() == TurnState::Won;
        m_endingMars = m_endingWon ? m_engine.game().partnerTrayCount() == 0
                                   : m_engine.game().myTrayCount() == 0;
    } else if (m_gameOverSeen && m_engine.sessionActive()) {
        emit gameEnded(m_endingMode, m_endingWon, m_endingMars, m_engine.score());
    }
    m_gameOverSeen = over;
}

} // namespace tabla::bot
