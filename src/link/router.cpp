#include "router.h"

#include <QThread>
#include <algorithm>

namespace tabla {

const QString Router::AskingText = QStringLiteral("Питам рутера да отвори порт %1...");
const QString Router::OpenText = QStringLiteral("Рутерът отвори порт %1 (%2).");
const QString Router::NoRouterText = QStringLiteral("Не намерих рутер, който да отваря портове.");
const QString Router::RefusedText = QStringLiteral("Рутерът отказа да отвори порт %1.");
const QString Router::ClosingText = QStringLiteral("Затварям порта в рутера...");
const QString Router::ClosedText = QStringLiteral("Портът в рутера е затворен.");

// Lives on the worker thread and runs the requests there, in the order they were posted. Its
// signals reach the Router queued, on the GUI thread.
class RouterWorker : public QObject
{
    Q_OBJECT
public:
    std::unique_ptr<RouterBackend> backend;

Q_SIGNALS:
    void replied(quint64 ticket, int port, const tabla::RouterReply &reply);
    void removed();
    void done();
};

Router::Router(BackendFactory backend, QObject *parent)
    : QObject(parent)
    , m_factory(backend ? std::move(backend) : BackendFactory(&makeSystemRouterBackend))
{
    qRegisterMetaType<RouterReply>();
    m_renewTimer.setSingleShot(true);
    connect(&m_renewTimer, &QTimer::timeout, this, [this] {
        if (m_mappedPort != 0)
            ask(m_mappedPort, true);
    });
}

Router::~Router()
{
    if (!m_thread)
        return;
    m_worker->disconnect(this);
    if (m_mappedPort != 0) {
        const int port = m_mappedPort;
        post([port](RouterWorker &worker) { worker.backend->removeMapping(port); });
    }
    // Queued behind every request, so the removal above runs before the thread ends.
    QThread *const thread = m_thread;
    QMetaObject::invokeMethod(
        m_worker, [thread] { thread->quit(); }, Qt::QueuedConnection);
    if (thread->wait(ExitWaitMs)) {
        delete m_worker;
        delete thread;
    }
    // A router that takes longer holds the worker in a call that cannot be cut short; the
    // thread, its worker and the backend are left to the end of the process, since a thread
    // that runs cannot be destroyed.
}

void Router::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    update();
}

void Router::setPort(int port)
{
    if (m_port == port)
        return;
    m_port = port;
    update();
}

// Brings the router in line with the wish: the old mapping goes when the box is off or the
// port moved, and a new one is asked for when the box is on and a port is listened on.
void Router::update()
{
    const int wanted = m_enabled ? m_port : 0;
    if (m_mappedPort != 0 && m_mappedPort != wanted) {
        const int port = m_mappedPort;
        m_mappedPort = 0;
        ++m_ticket; // a reply still on its way belongs to the old port
        m_renewTimer.stop();
        post([port](RouterWorker &worker) {
            worker.backend->removeMapping(port);
            Q_EMIT worker.removed();
        });
        if (wanted == 0) {
            // Nothing to tell about a router that had not opened anything.
            const bool mayBeOpen = m_state == State::Open || m_state == State::Asking;
            m_publicAddress.clear();
            setState(State::Off, mayBeOpen ? ClosingText : QString());
        }
    }
    if (wanted != 0 && m_mappedPort == 0) {
        m_mappedPort = wanted;
        ask(wanted, false);
    }
}

void Router::ask(int port, bool renewal)
{
    const quint64 ticket = ++m_ticket;
    if (!renewal)
        setState(State::Asking, AskingText.arg(port));
    post([ticket, port](RouterWorker &worker) {
        const RouterReply reply = worker.backend->addMapping(port);
        Q_EMIT worker.replied(ticket, port, reply);
    });
}

// The work runs on the worker thread and reaches only the worker, never this object, which
// may be gone by then.
void Router::post(std::function<void(RouterWorker &)> work)
{
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("router"));
        m_worker = new RouterWorker;
        m_worker->backend = m_factory();
        m_worker->moveToThread(m_thread);
        connect(m_worker, &RouterWorker::replied, this, &Router::onReply, Qt::QueuedConnection);
        connect(m_worker, &RouterWorker::removed, this, &Router::onRemoved, Qt::QueuedConnection);
        connect(m_worker, &RouterWorker::done, this, &Router::onRequestDone, Qt::QueuedConnection);
        m_thread->start();
    }
    ++m_inFlight;
    RouterWorker *const worker = m_worker;
    QMetaObject::invokeMethod(
        worker,
        [worker, work = std::move(work)] {
            if (worker->backend)
                work(*worker);
            Q_EMIT worker->done();
        },
        Qt::QueuedConnection);
}

void Router::onReply(quint64 ticket, int port, const RouterReply &reply)
{
    if (ticket != m_ticket || port != m_mappedPort)
        return; // the wish changed while the router was asked
    switch (reply.outcome) {
    case RouterReply::Outcome::Mapped:
        m_publicAddress = reply.publicAddress;
        setState(State::Open, OpenText.arg(port).arg(reply.method));
        // Renewed halfway through its lease, so it never lapses while the program runs.
        if (reply.leaseSeconds > 0)
            m_renewTimer.start(std::max(reply.leaseSeconds / 2, 1) * 1000);
        break;
    case RouterReply::Outcome::NoRouter:
        m_publicAddress.clear();
        setState(State::NoRouter, NoRouterText);
        break;
    case RouterReply::Outcome::Refused:
        m_publicAddress.clear();
        setState(State::Refused, RefusedText.arg(port));
        break;
    }
}

void Router::onRemoved()
{
    // Told only while nothing new was asked for since.
    if (m_state == State::Off && m_statusText == ClosingText)
        setState(State::Off, ClosedText);
}

void Router::onRequestDone()
{
    --m_inFlight;
    Q_EMIT changed();
}

void Router::setState(State state, const QString &status)
{
    if (m_state == state && m_statusText == status)
        return;
    m_state = state;
    m_statusText = status;
    Q_EMIT changed();
}

} // namespace tabla

#include "router.moc"
