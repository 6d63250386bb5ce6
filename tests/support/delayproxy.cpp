#include "delayproxy.h"

#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <memory>

namespace tabla::testsupport {

DelayProxy::DelayProxy(int delayMs, const QHostAddress &target, int targetPort)
    : m_delay(delayMs)
    , m_target(target)
    , m_targetPort(targetPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *in = m_server.nextPendingConnection()) {
            // An IPv4 partner seen through a dual-stack server is reached back over IPv4.
            bool v4 = false;
            const quint32 ipv4 = in->peerAddress().toIPv4Address(&v4);
            m_lastPartner = v4 ? QHostAddress(ipv4) : in->peerAddress();
            carry(in, m_target, m_targetPort, m_delay);
        }
    });
    connect(&m_backServer, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *in = m_backServer.nextPendingConnection()) {
            if (m_lastPartner.isNull()) {
                in->abort();
                in->deleteLater();
                continue;
            }
            carry(in, m_lastPartner, m_backServer.serverPort(), 0);
        }
    });
}

DelayProxy::~DelayProxy()
{
    // The sockets go with the proxy; none of them may report its close to another, nor may
    // a piece still waiting be written.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        socket->disconnect();
}

bool DelayProxy::listen(const QHostAddress &address, int port)
{
    return m_server.listen(address, quint16(port));
}

bool DelayProxy::listenForConnectBack(const QHostAddress &address, int port)
{
    return m_backServer.listen(address, quint16(port));
}

// Joins an accepted connection to a new one to address:port, data delayed both ways.
void DelayProxy::carry(QTcpSocket *in, const QHostAddress &address, int port, int delayMs)
{
    ++m_carried;
    in->setParent(this);
    in->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *out = new QTcpSocket(this);
    auto opened = std::make_shared<bool>(false);
    connect(out, &QTcpSocket::connected, out, [out, opened] {
        *opened = true;
        out->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });
    // The far end cannot be reached: the accepted connection is closed at once, as near as a
    // proxy can come to the refusal that would have been seen without it.
    connect(out, &QTcpSocket::errorOccurred, in, [in, opened] {
        if (!*opened)
            in->abort();
    });
    pipe(in, out, delayMs);
    pipe(out, in, delayMs);
    out->connectToHost(address, quint16(port));
}

// Passes what from receives on to `to`, each piece delayMs after it came, the close as well.
void DelayProxy::pipe(QTcpSocket *from, QTcpSocket *to, int delayMs)
{
    struct Piece
    {
        QByteArray data;
        bool close = false;
    };
    // Each timer passes on the oldest piece that waits, so the order holds whichever of two
    // timers due in the same millisecond fires first.
    auto waiting = std::make_shared<std::deque<Piece>>();
    const auto later = [to, waiting, delayMs](Piece piece) {
        waiting->push_back(std::move(piece));
        QTimer::singleShot(delayMs, Qt::PreciseTimer, to, [to, waiting] {
            const Piece next = std::move(waiting->front());
            waiting->pop_front();
            if (next.close)
                to->disconnectFromHost(); // what was written still leaves first
            else if (to->state() != QAbstractSocket::UnconnectedState)
                to->write(next.data);
        });
    };
    connect(from, &QTcpSocket::readyRead, to, [from, later] { later({ from->readAll(), false }); });
    connect(from, &QTcpSocket::disconnected, to, [from, later] {
        if (from->bytesAvailable() > 0)
            later({ from->readAll(), false });
        later({ {}, true });
    });
}

} // namespace tabla::testsupport
