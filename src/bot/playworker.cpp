#include "bot/playworker.h"

namespace tabla::bot {

PlayWorker::PlayWorker(ai::Level level, quint64 seed, QObject *parent)
    : QObject(parent)
    , m_level(level)
    , m_seed(seed)
    , m_context(new QObject)
    , m_player(std::make_unique<ai::Player>(level, seed))
{
    m_thread.setObjectName(QStringLiteral("player"));
    m_context->moveToThread(&m_thread);
    m_thread.start();
}

PlayWorker::~PlayWorker()
{
    // The thread's loop ends after the request it runs; the requests behind it are dropped.
    m_thread.quit();
    m_thread.wait();
    delete m_context;
}

void PlayWorker::request(const ai::Task &task, std::function<void(const model::Play &)> done)
{
    ++m_pending;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        m_context,
        [this, task, generation, done = std::move(done)]() mutable {
            // The player of the level set last before this request (setLevel replaces it
            // on this thread, in the order of the calls).
            model::Play play = m_player->choose(task);
            // Back on this object's thread. The destructor waits for this lambda to return,
            // so `this` is alive while the answer is posted; an answer still queued when the
            // object goes is dropped with it.
            QMetaObject::invokeMethod(
                this,
                [this, play = std::move(play), generation, done = std::move(done)] {
                    --m_pending;
                    if (generation == m_generation)
                        done(play);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PlayWorker::setLevel(ai::Level level)
{
    if (level == m_level)
        return;
    m_level = level;
    const quint64 seed = m_seed;
    QMetaObject::invokeMethod(
        m_context, [this, level, seed] { m_player = std::make_unique<ai::Player>(level, seed); },
        Qt::QueuedConnection);
}

void PlayWorker::judge(const ai::Task &task, const model::Position &played,
    std::function<void(const std::optional<ai::PlayJudgement> &)> done)
{
    ++m_pending;
    const quint64 generation = m_generation;
    QMetaObject::invokeMethod(
        m_context,
        [this, task, played, generation, done = std::move(done)]() mutable {
            // The player of the level set last, as in request().
            std::optional<ai::PlayJudgement> judgement = m_player->judge(task, played);
            // Posted back as request() posts its play.
            QMetaObject::invokeMethod(
                this,
                [this, judgement = std::move(judgement), generation, done = std::move(done)] {
                    --m_pending;
                    if (generation == m_generation)
                        done(judgement);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void PlayWorker::cancel()
{
    ++m_generation;
}

} // namespace tabla::bot
