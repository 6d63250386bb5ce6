// A player of one level on a thread of its own, so that a long search never holds up the
// event loop of the windows or the sockets.
#pragma once

#include "ai/player.h"

#include <QObject>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace tabla::bot {

class PlayWorker : public QObject
{
    Q_OBJECT
public:
    explicit PlayWorker(ai::Level level, quint64 seed = 1, QObject *parent = nullptr);
    // Waits for a play being chosen to be done; its answer is dropped.
    ~PlayWorker() override;

    ai::Level level() const { return m_level; }
    // The requests made from now on are answered at this level; one being answered keeps
    // the level it started with.
    void setLevel(ai::Level level);

    // Chooses a play for the task on the worker thread; `done` runs later on this object's
    // thread with the play, unless cancel() came first. Requests are answered in order.
    void request(const ai::Task &task, std::function<void(const model::Play &)> done);
    // Judges the play of the task that left `played` against the Master's play for it
    // (ai::Player::judge) on the worker thread; `done` as for request().
    void judge(const ai::Task &task, const model::Position &played,
        std::function<void(const std::optional<ai::PlayJudgement> &)> done);
    // The answers to every request made so far are dropped.
    void cancel();
    // A request is waiting for its answer.
    bool busy() const { return m_pending > 0; }

private:
    ai::Level m_level;
    quint64 m_seed;
    QThread m_thread;
    QObject *m_context; // lives on m_thread; the requests run in its event loop
    std::unique_ptr<ai::Player> m_player; // used and replaced on m_thread only
    quint64 m_generation = 0;
    int m_pending = 0;
};

} // namespace tabla::bot
