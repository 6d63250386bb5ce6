// The copy's server: it listens on every local address (IPv4 and IPv6) and only accepts;
// what an accepted connection is, and what becomes of it, the Connection decides. It also
// keeps the single-instance lock, which says whether this copy is the computer's first.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLockFile;
class QTcpServer;
class QTcpSocket;

namespace tabla {

class Listener : public QObject
{
    Q_OBJECT
public:
    // Name of the single-instance lock.
    static constexpr const char *InstanceName = "Zelvora";

    // Which of the computer's copies this is, as start-up found it from the lock: the first
    // listens on its port at once; a second one listens only once the two-copies switch has
    // moved its port apart from the first copy's.
    enum class Instance : quint8 { First, Second };

    enum class State : quint8 {
        Closed, // not asked to listen (a second copy, the two-copies switch moving the port)
        Listening,
        Failed, // the port could not be listened on; errorString() says why
    };

    explicit Listener(QObject *parent = nullptr);
    ~Listener() override;

    // The single-instance lock ----------------------------------------------------------
    // True when another copy of this user holds the lock "Zelvora". The lock of the first
    // copy is taken and kept for the life of this Listener; the lock of a copy that died
    // (even by SIGKILL) is found stale and taken over. lockDirectory defaults to
    // instanceLockDirectory().
    bool takeInstanceLock(const QString &lockDirectory = QString());
    // Where the lock lives: the user's runtime directory (XDG_RUNTIME_DIR), else the user's
    // own cache directory; on Windows the user's local application data. Never a directory
    // that other users share, so another user's copy never makes this one a second copy.
    // (lockdirectory_posix.cpp, lockdirectory_windows.cpp)
    static QString instanceLockDirectory();
    Instance instance() const { return m_instance; }
    void setInstance(Instance instance) { m_instance = instance; }

    // Listening ---------------------------------------------------------------------------
    // Every local address, IPv4 and IPv6 alike, on one dual-stack socket; where that cannot be
    // had, IPv4 alone. retryForText runs before the last try, whose error text is then the one
    // kept: the windows make the socket layer's texts available in their language only when
    // one is about to be shown.
    State listen(int port, const std::function<void()> &retryForText = {});
    void close();
    State state() const { return m_state; }
    bool isListening() const { return m_state == State::Listening; }
    int port() const;
    QString errorString() const;
    QTcpServer *server() const { return m_server; }

    // A connect to address and port would reach this very listener: one of this computer's
    // own addresses, or 0.0.0.0, with the port listened on.
    bool reachedBy(const QHostAddress &address, int port) const;

    // The next connection accepted, or null; each one is the caller's from then on.
    QTcpSocket *takeAccepted();

Q_SIGNALS:
    // One or more connections were accepted (takeAccepted).
    void accepted();

private:
    QTcpServer *m_server;
    std::unique_ptr<QLockFile> m_instanceLock;
    State m_state = State::Closed;
    Instance m_instance = Instance::First;
};

} // namespace tabla
