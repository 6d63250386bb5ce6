// What the link sets and reads on its sockets below Qt: keepalive and the bound on
// unacknowledged data, and the local end of a connection still being opened.
#pragma once

#include <QtGlobal>

class QHostAddress;
class QTcpSocket;

namespace tabla::linksockets {

// Keepalive probes and TCP_USER_TIMEOUT, so that a dead link is found within deadLinkMs
// (Connection::DefaultDeadLinkMs gives the program's own keepalive times).
void setKeepAlive(QTcpSocket *socket, int deadLinkMs);
// The local end of a socket as the system has bound it (an outgoing connection has its local
// port from the moment its connect starts); an IPv4-mapped address in its IPv4 form. False
// when the socket has none yet.
bool localEndpoint(const QTcpSocket *socket, QHostAddress &address, quint16 &port);

} // namespace tabla::linksockets
