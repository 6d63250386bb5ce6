#include "socketoptions.h"

#include "connection.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace tabla::linksockets {

// Keepalive probes on an open connection, so that a partner whose computer vanished (no FIN,
// no RST) is found even while neither side writes; and, since keepalive stays silent while
// written data waits for its acknowledgement, a bound on that wait too (TCP_USER_TIMEOUT), so
// that a link that died under unacknowledged records is found as soon.
void setKeepAlive(QTcpSocket *socket, int deadLinkMs)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return;
    // DefaultDeadLinkMs gives KeepAliveIdleSeconds, KeepAliveIntervalSeconds and KeepAliveProbes.
    const int idle = deadLinkMs == Connection::DefaultDeadLinkMs ? Connection::KeepAliveIdleSeconds
                                                                 : std::max(1, deadLinkMs / 3000);
    const int interval = deadLinkMs == Connection::DefaultDeadLinkMs
        ? Connection::KeepAliveIntervalSeconds
        : std::max(1, deadLinkMs / 6000);
    const int probes = Connection::KeepAliveProbes;
    const unsigned int userTimeout = unsigned(deadLinkMs);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#ifdef TCP_USER_TIMEOUT
    ::setsockopt(int(fd), IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
#endif
}

// The local end of a socket, as the system has bound it: an outgoing connection has its
// local port from the moment its connect starts, before the socket layer reports it. An
// IPv4-mapped IPv6 address is given in its IPv4 form.
bool localEndpoint(const QTcpSocket *socket, QHostAddress &address, quint16 &port)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    sockaddr_storage local {};
    socklen_t size = sizeof local;
    if (::getsockname(int(fd), reinterpret_cast<sockaddr *>(&local), &size) != 0)
        return false;
    address.setAddress(reinterpret_cast<const sockaddr *>(&local));
    if (local.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in *>(&local)->sin_port);
    else if (local.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6 *>(&local)->sin6_port);
    else
        return false;
    bool mapped = false;
    const quint32 ip4 = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(ip4);
    return port != 0;
}

} // namespace tabla::linksockets
