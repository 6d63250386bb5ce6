// What the partner link may ask of the game. The engine implements it; the link holds a
// reference to this interface and nothing else of the engine.
//
// The link keeps its own flags (ports, the second-copy check, who hung up, whether the
// session was torn down, the count of incoming connections). The game keeps only what it
// needs itself: whether this copy is the initiator, and the link work its tick carries out
// on the next tick (a session end, the close of an extra incoming connection). The other
// direction, from the game to the link (send a record, carry out that link work, remember
// the partner), goes through EngineHost.
#pragma once

#include "protocol/record.h"

#include <QString>

namespace tabla {

class LinkPort
{
public:
    virtual ~LinkPort() = default;

    // This copy's player pressed the connect button: it plays white and sends the first
    // handshake. Set by a valid connect request, cleared by a failed or given-up connect and
    // by the end of the session.
    virtual bool isInitiator() const = 0;
    virtual void setInitiator(bool initiator) = 0;

    // A partner session runs (from the handshake until the session end).
    virtual bool sessionRunning() const = 0;

    // The link was lost or ended: the session ends on the next tick, which calls
    // EngineHost::endSession. The tick is switched on.
    virtual void requestSessionEnd() = 0;
    // An extra incoming connection was accepted: it is closed on the next tick, which calls
    // EngineHost::closeNewestIncoming. The tick is switched on.
    virtual void requestCloseExtraIncoming() = 0;

    // A complete record from the partner.
    virtual void receiveRecord(const Record &record) = 0;
    // The initiator's outgoing connection opened: the handshake with the chosen game and
    // the player's name goes out.
    virtual void startHandshake(const QString &gameName, const QString &myName) = 0;

    // The game's part of ending a session: the session stops, running animations, queued
    // partner events and the opening throws are dropped, the resign button is disabled, the
    // initiator flag and a pending session end are cleared, the tick is switched off and the
    // connection indicator turns black. The link closes its connections and resets the
    // control window around it.
    virtual void closeSession() = 0;

    // The connection indicator: red when the outgoing connection opens (open), and back
    // from red to black when a connection ends without a session (not open).
    virtual void showLinkOpen(bool open) = 0;

    // This copy speaks the one-connection feature ("one1"): when the partner announces it
    // too, the called copy's records may travel on the initiator's connection.
    virtual bool offersOneConnection() const { return false; }

    // The warning of a session that ends because the partner's copy broke the rules or fell
    // out of step; empty otherwise. Read before closeSession, which clears it.
    virtual QString partnerFault() const = 0;

    // A dropped link taken up again (extension "resume1"). The defaults belong to a game that
    // cannot hold a session: the link ends it as ever.
    //
    // The link dropped during a session: true when the game keeps it waiting (the board is
    // locked, nothing is written) for the partner to come back; false when the session must
    // end. Called again for every attempt that drops as well.
    virtual bool holdSession() { return false; }
    // Whether holdSession would keep the session, without changing anything: the link asks
    // this while it waits for the partner's last records, which must still be read as records
    // of the running session.
    virtual bool canHoldSession() const { return false; }
    // The game waits for the partner (from holdSession until both sides have resumed).
    virtual bool sessionHeld() const { return false; }
    // The outgoing connection is open again while the session is held: the resume request goes
    // out on it.
    virtual void resumeLinkOpened() { }
    // What the first record of an incoming connection is, while the session is held: the
    // partner coming back (it is taken), anyone else (the connection is refused), an answer
    // that the session cannot go on (the game has asked for the session end with a warning),
    // or the partner's program started again and calling anew with a handshake (the game has
    // asked for the session end with its warning; the connection starts the next session).
    // fromPartnerHost: the connection comes from the computer the partner played on; only
    // there can a handshake be the partner's restarted program, so that a stranger who knows
    // the partner's name cannot end the held game.
    enum class Comer : quint8 { Partner, Stranger, SessionOver, Restarted };
    virtual Comer checkComer(const Record & /*first*/, bool /*fromPartnerHost*/)
    {
        return Comer::Stranger;
    }
    // The record that tells the partner this copy's player ended the session, so that the
    // partner does not wait for a resume; empty when the partner does not resume.
    virtual Record farewellRecord() const { return {}; }
    // Both copies agreed on the link's pulse (feature "beat1") in the running session: the
    // link sends a beat when it has written nothing for a while and takes a partner that
    // sends nothing at all for much longer for gone.
    virtual bool heartbeatAgreed() const { return false; }
};

} // namespace tabla
