// What the link reports to the windows, as values: the state of the connect button, the port
// listened on, this computer's address on the open outgoing connection, who has to connect to
// whom, and the warnings and questions it raises. The windows say all of it in their own words
// (ui/linktexts.h); the link holds no text a player reads.
#pragma once

#include <QString>

namespace tabla {

// Who has to connect to whom, when a connection could not be made one way.
enum class ReachNote : quint8 {
    None,
    // The initiator could not reach the partner: the partner must connect to this copy, whose
    // port (LinkView::serverPort) must be open.
    PartnerUnreachable,
    // The initiator, once the partner fell back on its connection: this player's port cannot
    // be reached, so this player must be the one who connects.
    CallerUnreachable,
    // The partner, once it fell back: the other player must be the one who connects.
    CalledFallback,
    // The partner could not connect back and the initiator cannot use one connection.
    CallBackFailed,
};

struct LinkView
{
    // What the connect button does: connect, or end the link (hang up).
    enum class Button : quint8 { Connect, Disconnect };
    Button button = Button::Connect;
    bool connectEnabled = true;
    // The port listened on; 0 while nothing listens.
    int listeningPort = 40000;
    // This copy's server port, the one a partner must reach (for ReachNote::PartnerUnreachable).
    int serverPort = 40000;
    QString myIp; // the local address of the outgoing connection (addressText)
    ReachNote reachNote = ReachNote::None;

    bool operator==(const LinkView &) const = default;
};

// A warning the link shows.
enum class LinkWarning : quint8 {
    InvalidAddress, // the typed address is none
    ConnectFailed, // the connect found nobody (or the partner's program is not running)
    LinkLost, // the session's link was lost or the partner gave up
    SelfConnect, // the address and port are this copy's own
    ListenFailed, // the port cannot be listened on; detail: the socket layer's own text
    PartnerFault, // the partner's copy broke the rules; detail: the game's warning
    // The partner took this copy's connection but could not connect back, and no session
    // started: port is this copy's server port, the one the partner could not reach.
    NoConnectionBack,
};

struct LinkNotice
{
    LinkWarning warning = LinkWarning::LinkLost;
    QString detail;
    int port = 0; // ListenFailed: the port that cannot be listened on; NoConnectionBack: ours

    bool operator==(const LinkNotice &) const = default;
};

// A question the link asks; true for Yes.
enum class LinkQuestion : quint8 {
    HangUp, // end the game (the link) now?
};

} // namespace tabla
