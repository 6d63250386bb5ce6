// A slow link made in user space: a TCP proxy that holds every piece of data, and the close,
// for the same time before it passes them on, in both directions of every connection it
// carries, keeping their order. For benchmarks and tests that need a delay where the kernel
// has no netem.
//
// Every connection made to the port it listens on goes on to a target address and port. A
// program behind the proxy then sees its partner at the proxy's own address (the target is
// reached from there), so a program that connects back to where a connection came from
// would reach itself. For such a program the proxy can also listen on a connection-back
// address of its own: a connection made to it goes on, without delay, to the same port of
// the address the latest outside connection came from (the partner's own proxy, if it has
// one, delays that way).
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace tabla::testsupport {

class DelayProxy : public QObject
{
    Q_OBJECT

public:
    DelayProxy(int delayMs, const QHostAddress &target, int targetPort);
    ~DelayProxy() override;

    // Listens for the connections it delays on to the target.
    bool listen(const QHostAddress &address, int port);
    // Listens on address (which the target sees as the partner's) for connections back to the
    // partner: each goes on, undelayed, to the same port of the latest outside connection's
    // address; closed at once while no outside connection has come.
    bool listenForConnectBack(const QHostAddress &address, int port);

    // The port it listens on (the system's choice when listen was given 0).
    int port() const { return m_server.serverPort(); }
    // Connections accepted so far, from outside and back.
    int connectionsCarried() const { return m_carried; }

private:
    void carry(QTcpSocket *in, const QHostAddress &address, int port, int delayMs);
    void pipe(QTcpSocket *from, QTcpSocket *to, int delayMs);

    QTcpServer m_server;
    QTcpServer m_backServer;
    int m_delay;
    QHostAddress m_target;
    int m_targetPort;
    QHostAddress m_lastPartner;
    int m_carried = 0;
};

} // namespace tabla::testsupport
