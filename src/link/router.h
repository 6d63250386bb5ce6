// Asking the home router to forward this copy's listening port, so that a partner on the
// Internet can connect to a player behind it.
//
// The router is asked through UPnP-IGD or NAT-PMP. Both find it by sending on the local
// network and wait for an answer for up to a few seconds, so every request runs on a worker
// thread of its own, one request at a time, and its outcome comes back to the GUI thread as a
// queued signal: the windows never wait for the router.
//
// Router keeps what the player asked for (the check box, the port) and what the router did
// (the mapping, the public address, one line of status). When the wish changes (the box is
// unticked, the port moves with the two-copies switch) or the Router ends (program exit), the
// mapping it made is removed.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

class QThread;

namespace tabla {

// What the router answered to one request for a port.
struct RouterReply
{
    enum class Outcome {
        Mapped, // the port is forwarded to this computer
        NoRouter, // nobody answered: no router that speaks UPnP-IGD or NAT-PMP
        Refused, // a router answered but did not forward the port
    };
    Outcome outcome = Outcome::NoRouter;
    QString publicAddress; // the router's own address on the Internet, when known
    QString method; // "UPnP" or "NAT-PMP"
    int leaseSeconds = 0; // the mapping ends by itself after this long; 0: when removed
};

// Talks to the router. Its calls block for up to a few seconds; Router makes them on its
// worker thread only, never two at a time, so an implementation needs no locking of its own.
class RouterBackend
{
public:
    virtual ~RouterBackend() = default;
    // Forward TCP port `port` of the router's public side to the same port of this computer.
    // Asking again for a port that is mapped renews its lease.
    virtual RouterReply addMapping(int port) = 0;
    // Remove the mapping of `port` that addMapping made; nothing when it made none.
    virtual void removeMapping(int port) = 0;
};

// The real router: UPnP-IGD first, then NAT-PMP.
std::unique_ptr<RouterBackend> makeSystemRouterBackend();

class RouterWorker;

class Router : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Off, // not asked to (the box is off, or no port is listened on)
        Asking, // a request is under way
        Open, // the router forwards the port
        NoRouter,
        Refused,
    };

    // At the end, the removal of a mapping is waited for this long at most.
    static constexpr int ExitWaitMs = 3000;

    // The texts of the status line.
    static const QString AskingText; // "Питам рутера да отвори порт %1..."
    static const QString OpenText; // "Рутерът отвори порт %1 (%2)."
    static const QString NoRouterText; // "Не намерих рутер, който да отваря портове."
    static const QString RefusedText; // "Рутерът отказа да отвори порт %1."
    static const QString ClosingText; // "Затварям порта в рутера..."
    static const QString ClosedText; // "Портът в рутера е затворен."

    // The backend is made on first use, on the GUI thread, and used on the worker thread.
    using BackendFactory = std::function<std::unique_ptr<RouterBackend>()>;
    explicit Router(BackendFactory backend = {}, QObject *parent = nullptr);
    // Removes a mapping that was made, waiting ExitWaitMs at most.
    ~Router() override;
    Router(const Router &) = delete;
    Router &operator=(const Router &) = delete;

    // The player's check box.
    void setEnabled(bool on);
    bool isEnabled() const { return m_enabled; }
    // The port to forward: the port this copy listens on, 0 when it does not listen.
    void setPort(int port);
    int port() const { return m_port; }

    State state() const { return m_state; }
    // The router's address on the Internet while the port is forwarded; empty otherwise.
    QString publicAddress() const { return m_state == State::Open ? m_publicAddress : QString(); }
    // One quiet line for the control window; empty while the router was never asked.
    QString statusText() const { return m_statusText; }
    // Requests handed to the worker that it has not finished yet.
    int requestsInFlight() const { return m_inFlight; }

Q_SIGNALS:
    // The state, the public address or the status line changed.
    void changed();

private:
    void update();
    void post(std::function<void(RouterWorker &)> work);
    void ask(int port, bool renewal);
    void onReply(quint64 ticket, int port, const RouterReply &reply);
    void onRemoved();
    void onRequestDone();
    void setState(State state, const QString &status);

    BackendFactory m_factory;
    QThread *m_thread = nullptr;
    RouterWorker *m_worker = nullptr;
    QTimer m_renewTimer;
    bool m_enabled = false;
    int m_port = 0;
    int m_mappedPort = 0; // asked for (and not removed since); 0 for none
    quint64 m_ticket = 0; // the newest request for a mapping; older replies are stale
    int m_inFlight = 0;
    State m_state = State::Off;
    QString m_publicAddress;
    QString m_statusText;
};

} // namespace tabla

Q_DECLARE_METATYPE(tabla::RouterReply)
