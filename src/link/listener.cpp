#include "listener.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>

namespace tabla {

Listener::Listener(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    // The partner is reached directly at its address. Without this, every connection asks
    // for the system's proxy settings first, and the event loop waits for that answer (tens
    // of milliseconds on a busy computer, longer where the settings are found on the network).
    m_server->setProxy(QNetworkProxy::NoProxy);
    connect(m_server, &QTcpServer::newConnection, this, &Listener::accepted);
}

Listener::~Listener()
{
    m_server->close();
}

bool Listener::takeInstanceLock(const QString &lockDirectory)
{
    const QString dir = lockDirectory.isEmpty() ? instanceLockDirectory() : lockDirectory;
    m_instanceLock = std::make_unique<QLockFile>(
        QDir(dir).filePath(QString::fromLatin1(InstanceName) + QStringLiteral(".lock")));
    // Only a dead owner makes the lock stale, never its age: a copy may run for days.
    m_instanceLock->setStaleLockTime(0);
    if (m_instanceLock->tryLock(0))
        return false;
    const QLockFile::LockError error = m_instanceLock->error();
    m_instanceLock.reset();
    // Held by a live process (of this user or, when the file is not ours, of another).
    return error == QLockFile::LockFailedError || error == QLockFile::PermissionError;
}

Listener::State Listener::listen(int port, const std::function<void()> &retryForText)
{
    m_server->close();
    // Where the system offers no IPv6, or another program holds the port on IPv6 only, IPv4
    // alone is the program's old way and still serves.
    if (m_server->listen(QHostAddress::Any, quint16(port))
        || m_server->listen(QHostAddress::AnyIPv4, quint16(port))) {
        m_state = State::Listening;
        return m_state;
    }
    if (retryForText)
        retryForText();
    m_state
        = m_server->listen(QHostAddress::AnyIPv4, quint16(port)) ? State::Listening : State::Failed;
    return m_state;
}

void Listener::close()
{
    m_server->close();
    m_state = State::Closed;
}

int Listener::port() const
{
    return m_server->serverPort();
}

QString Listener::errorString() const
{
    return m_server->errorString();
}

bool Listener::reachedBy(const QHostAddress &address, int port) const
{
    if (!isListening() || port != m_server->serverPort())
        return false;
    if (address.isEqual(QHostAddress::AnyIPv4) || address.isEqual(QHostAddress::AnyIPv6))
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&address](const QHostAddress &a) {
        return a.isEqual(address, QHostAddress::ConvertV4MappedToIPv4);
    });
}

QTcpSocket *Listener::takeAccepted()
{
    return m_server->nextPendingConnection();
}

} // namespace tabla
