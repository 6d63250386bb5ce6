// What the control window shows of the link: the connect button, the port and this
// computer's address on the open outgoing connection. The link keeps it; the control window
// renders it.
#pragma once

#include <QString>

namespace tabla {

struct LinkView
{
    QString connectCaption = QStringLiteral("Включи се");
    bool connectEnabled = true;
    QString portLabel = QStringLiteral("Port 40000");
    QString myIp; // the local address of the outgoing connection (addressText)
    // Who has to connect to whom, when a connection could not be made one way; empty when
    // there is nothing to say.
    QString reachNote;
};

} // namespace tabla
