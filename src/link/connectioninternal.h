// What the link's own source files share and nothing outside the link sees.
#pragma once

#include "connection.h"
#include "linkbounds.h"
#include "peerconnection.h"

#include <QTcpSocket>
#include <QTimer>

namespace tabla::linkbounds {

// Records that arrive before this copy's own outgoing connection has opened wait for it;
// the partner sends only its handshake before it hears back, so a few are plenty.
inline constexpr size_t MaxHeld = 32;

} // namespace tabla::linkbounds
