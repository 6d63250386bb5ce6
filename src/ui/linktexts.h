// The link's reports in the windows' words: the warnings, the question, the connect button's
// caption, the port label and the note on who has to connect to whom, byte for byte as the
// program has always shown them.
#pragma once

#include "link/linkview.h"

#include <QString>

namespace tabla {

struct LinkTexts
{
    static const QString InvalidAddressText; // "Въвели сте неправилен IP адрес!"
    static const QString ConnectFailedText; // "Невалиден IP адрес или партньорът не е ..."
    static const QString LinkLostText; // "Връзката с партньра се прекъсна или ..."
    static const QString ConfirmHangUpText; // "Наистина ли искате да приключите играта?"
    static const QString ConnectCaptionText; // "Включи се"
    static const QString DisconnectCaptionText; // "Изключи се"
    static const QString NotListeningText; // portLabel while nothing listens: "Не слуша"
    // A connect that reached this very copy (its own address and listening port).
    static const QString SelfConnectText;
    // The notes on who can reach whom (ReachNote); PartnerUnreachableText has the port as %1.
    static const QString PartnerUnreachableText;
    static const QString CallerUnreachableText;
    static const QString CalledFallbackText;
    static const QString CallBackFailedText;
    // The partner could not connect back to this player's port (%1).
    static const QString NoConnectionBackText;
    // A port that cannot be listened on: the port as %1, the socket layer's reason as %2.
    static const QString PortUnusableText;

    static QString warning(const LinkNotice &notice);
    static QString question(LinkQuestion question);
    static QString connectCaption(LinkView::Button button);
    // "Порт " and the port listened on, or NotListeningText.
    static QString portLabel(int listeningPort);
    // Empty when there is nothing to say.
    static QString reachNote(ReachNote note, int serverPort);
};

// The control window's link fields as it shows them.
struct ShownLink
{
    QString connectCaption = LinkTexts::ConnectCaptionText;
    bool connectEnabled = true;
    QString portLabel = QStringLiteral("Порт 40000");
    QString myIp;
    QString reachNote;

    bool operator==(const ShownLink &) const = default;
};

ShownLink shownLink(const LinkView &view);

} // namespace tabla
