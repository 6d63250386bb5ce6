// The computer partner: a copy of the game of its own (an Engine, as a person's copy runs
// it, but not animated and never painted), played by a Player through the Driver. Nothing
// waits for an animation: its throws land and its moves are done at once, and what the
// engine leaves for later (the partner's queued records, the end of a game, the link's work)
// runs on the next turn of the event loop. The player chooses on a worker thread; the copy
// pauses a little before it throws and between its moves, as a person would.
//
// Towards its partner the copy behaves like any copy: it sends and receives the game's
// records. Where they go is up to the owner: the calls a copy makes towards its link
// (sending a record, the session's end, closing an extra incoming connection, the session's
// start) are forwarded to the PartnerLink given by setLink (the link is made for the copy's
// engine, so it comes after the copy).
#pragma once

#include "ai/player.h"
#include "bot/driver.h"
#include "engine/engine.h"
#include "engine/partnerlink.h"

#include <QObject>
#include <QTimer>
#include <memory>

namespace tabla::bot {

class PlayWorker;

class ComputerCopy : public QObject, public EngineHost
{
    Q_OBJECT
public:
    // The pause before a throw and before each move (milliseconds).
    static constexpr int DefaultPauseMs = 450;

    explicit ComputerCopy(ai::Level level, quint64 seed = 1, QObject *parent = nullptr);
    ~ComputerCopy() override;

    Engine &engine() { return m_engine; }
    // Where the copy's calls towards its partner go; none until it is set.
    void setLink(PartnerLink *link) { m_link = link; }
    const Driver &driver() const { return m_driver; }
    ai::Level level() const { return m_level; }
    // Plays at this level from its next play on (a play being chosen keeps the old one); the
    // game and the score go on. Its name (name()) says the new level.
    void setLevel(ai::Level level);
    // The name the copy gives in the handshake.
    QString name() const;

    void setPause(int ms) { m_pauseMs = ms; }

    // EngineHost ------------------------------------------------------------------------
    void setTimerActive(bool on) override;
    void presentationChanged() override;
    void sendRecord(const Record &record) override;
    void closeNewestIncoming() override;
    void endSession() override;
    void sessionStarted() override;
    void rememberPartner(const QString &name) override;
    QString myName() override { return name(); }

signals:
    // A game was scored on this copy (its end-of-game period is over): its game, whether
    // the computer won it, whether by a mars, and the score after it as this copy keeps it.
    void gameEnded(
        tabla::model::GameMode mode, bool won, bool mars, const tabla::model::Score &score);

private:
    // The engine's work left for the next turn of the event loop.
    void work();
    void scheduleLook();
    void look();
    void watchGameEnd();

    ai::Level m_level;
    PartnerLink *m_link = nullptr;
    Engine m_engine;
    Driver m_driver;
    std::unique_ptr<PlayWorker> m_worker;
    QTimer m_workTimer; // of no interval: the next turn of the event loop
    QTimer m_pauseTimer;
    int m_pauseMs = DefaultPauseMs;
    bool m_paused = false; // the pause before the next action is over
    bool m_lookScheduled = false;
    bool m_gameOverSeen = false;
    // The game being ended, as the end-of-game period shows it.
    model::GameMode m_endingMode = model::GameMode::Tabla;
    bool m_endingWon = false;
    bool m_endingMars = false;
};

} // namespace tabla::bot
