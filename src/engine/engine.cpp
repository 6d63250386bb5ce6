#include "engine.h"

namespace tabla {

namespace {
EngineHost &nullHost()
{
    static EngineHost host; // stateless: every method is a no-op
    return host;
}
} // namespace

const std::array<QString, 6> GameNames = {
    QStringLiteral("Смесена табла без челеби"),
    QStringLiteral("Смесена табла с челеби"),
    QStringLiteral("Обикновенна табла"),
    QStringLiteral("Гюлбаара"),
    QStringLiteral("Тапа"),
    QStringLiteral("Челеби"),
};

QString ShortLabel(TGameMode mode)
{
    switch (mode) {
    case gmTabla:
        return QStringLiteral("Табла");
    case gmGulbara:
        return QStringLiteral("Гюлбаара");
    case gmTapa:
        return QStringLiteral("Тапа");
    case gmChelebi:
        return QStringLiteral("Челеби");
    }
    return QStringLiteral("Табла");
}

bool ModeFromGameName(const QByteArray &gameName, TGameMode &mode)
{
    // Names are compared whole and case-sensitively, as Windows-1251 bytes.
    static const std::array<TGameMode, 6> modes = { gmTabla, gmTabla, gmTabla, gmGulbara, gmTapa, gmChelebi };
    for (size_t i = 0; i < GameNames.size(); ++i) {
        if (gameName == ToWire(GameNames[i])) {
            mode = modes[i];
            return true;
        }
    }
    return false;
}

Engine::Engine(EngineHost *host)
    : m_host(host ? host : &nullHost())
    , m_rng(QRandomGenerator::global()->generate())
{
    Random = [this](int n) { return n > 0 ? int(m_rng.bounded(quint32(n))) : 0; };
    RollDie = [this] { return Random(6) + 1; };
}

void Engine::setHost(EngineHost *host)
{
    m_host = host ? host : &nullHost();
}

void Engine::ReseedRandom()
{
    m_rng.seed(QRandomGenerator::global()->generate());
}

void Engine::changed()
{
    m_host->presentationChanged();
}

void Engine::SwitchTimer(bool on)
{
    if (TimerEnabled == on)
        return;
    TimerEnabled = on;
    m_host->setTimerActive(on);
}

} // namespace tabla
