#include "socketoptions.h"

#include "connection.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>

// The socket calls below Qt are the one part of the link that differs per system: Winsock on
// Windows, the BSD socket calls elsewhere.
#ifdef Q_OS_WIN
// mstcpip.h needs the Windows types first.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mstcpip.h>
// clang-format on
// The per-socket keepalive options of Windows 10 (1709 on) and the retransmission bound, by
// their values in the Windows SDK, which MinGW-w64's headers do not all have.
#ifndef TCP_MAXRT
#define TCP_MAXRT 5
#endif
#ifndef TCP_KEEPCNT
#define TCP_KEEPCNT 16
#endif
#else
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace tabla::linksockets {

namespace {

#ifdef Q_OS_WIN
using SocketHandle = SOCKET;
using SocketLength = int;

// SIO_KEEPALIVE_VALS sets the idle time and the interval on every Windows; the count of
// probes (Windows sends 10 unless told) and the bound on unacknowledged data (TCP_MAXRT, in
// whole seconds) only where the system knows them: elsewhere those calls fail and change
// nothing.
void setSystemKeepAlive(SocketHandle fd, int idle, int interval, int probes, unsigned userTimeoutMs)
{
    tcp_keepalive values {};
    values.onoff = 1;
    values.keepalivetime = u_long(idle) * 1000;
    values.keepaliveinterval = u_long(interval) * 1000;
    DWORD returned = 0;
    ::WSAIoctl(
        fd, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr);
    const DWORD count = DWORD(probes);
    ::setsockopt(
        fd, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char *>(&count), sizeof count);
    const DWORD maxRetransmitSeconds = std::max<DWORD>(1, DWORD(userTimeoutMs / 1000));
    ::setsockopt(fd, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char *>(&maxRetransmitSeconds),
        sizeof maxRetransmitSeconds);
}
#else
using SocketHandle = int;
using SocketLength = socklen_t;

void setSystemKeepAlive(SocketHandle fd, int idle, int interval, int probes, unsigned userTimeoutMs)
{
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
#ifdef TCP_USER_TIMEOUT
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
#else
    (void)userTimeoutMs;
#endif
}
#endif

} // namespace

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
    setSystemKeepAlive(SocketHandle(fd), idle, interval, probes, userTimeout);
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
    SocketLength size = sizeof local;
    if (::getsockname(SocketHandle(fd), reinterpret_cast<sockaddr *>(&local), &size) != 0)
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
