#include "engine.h"

namespace tabla {

const QString View::IdleCaption = QStringLiteral("Табла F1 - Помощ, F2 - Чат");
const QString View::SessionEndedHint = QStringLiteral("Няма връзка");

namespace {
EngineHost &nullHost()
{
    static EngineHost host; // stateless: every method is a no-op
    return host;
}
} // namespace

bool modeFromGameName(const QByteArray &gameName, GameMode &mode)
{
    const GameKind *game = gameNamed(gameName);
    if (!game)
        return false;
    mode = game->firstMode;
    return true;
}

Engine::Engine(EngineHost *host)
    : m_host(host ? host : &nullHost())
    , m_rng(QRandomGenerator::global()->generate())
{
    m_random = [this](int n) { return n > 0 ? int(m_rng.bounded(quint32(n))) : 0; };
    // Goes through random(), so setRandom also steers the dice unless setDiceSource replaces this:
    // 0..5 becomes 1..6.
    m_rollDie = [this] { return random(6) + 1; };
}

void Engine::setHost(EngineHost *host)
{
    m_host = host ? host : &nullHost();
}

void Engine::reseedRandom()
{
    m_rng.seed(QRandomGenerator::global()->generate());
}

void Engine::changed()
{
    // A copy that is not animated asks for the next turn of the event loop when it has work.
    if (!m_animated && workDue())
        switchTimer(true);
    m_host->presentationChanged();
}

// The pips follow the pictures: they change when a checker picture changes rows.
void Engine::updatePipLabel()
{
    if (!m_sessionActive)
        return;
    const model::Position &pos = position();
    m_view.pipLabel = QStringLiteral("Пипс: %1 : %2")
                          .arg(pos.pipCount(model::Side::Mine))
                          .arg(pos.pipCount(model::Side::Partner));
}

void Engine::switchTimer(bool on)
{
    // Repeated calls with the same state never reach the host.
    if (m_timerEnabled == on)
        return;
    m_timerEnabled = on;
    m_host->setTimerActive(on);
}

} // namespace tabla
