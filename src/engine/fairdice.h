// Dice that neither player can choose or foresee, when both copies speak the "dice1"
// extension (records in protocol/extension.h).
//
// Every throw has a thrower and a partner. The thrower's copy draws a random secret for each
// of its throws and sends a commitment to it (its SHA-256 hash) ahead, one throw in advance.
// When the player throws, the copy asks for the partner's secret ("zq"); the partner's copy
// answers at once with a fresh random secret of its own ("zp"). The dice follow from both
// secrets and the throw's number, so:
// - the thrower cannot choose them: it was bound to its secret before it saw the partner's;
// - the partner cannot choose them: it never sees the thrower's secret before giving its own;
// - nobody can foresee them: the partner's secret is drawn only when the throw has started.
// The thrower then reveals its secret ("zr") with the commitment for its next throw, and the
// partner's copy checks the reveal against the commitment and the dice of the throw record
// ("f" or "n") against the two secrets. Throws are numbered per thrower from 0 in each
// session, so a reveal of an earlier throw cannot stand in for the current one.
//
// The one round trip a throw costs falls inside the ten ticks of the throw animation. A
// person's throw asks when the button goes down on the die (Engine::pressDie): the press is
// the throw, and the round trip runs while the button is down and the dice roll. No copy
// asks earlier: a secret given before the throw would tell the thrower its dice in advance.
//
// Every throw of a session with shared dice, the first opening throw too, comes out of the
// exchange. The initiator, whose "e" went out with its handshake, throws only once it knows
// whether the partner agreed (its "e" came, or a game record of it without one); the other
// copy answers an "e" only before its own first throw, and throws ordinary dice, agreeing to
// nothing, when it throws first.
#pragma once

#include "protocol/extension.h"
#include "protocol/record.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>
#include <utility>

namespace tabla {

// The commitment to a thrower's secret for its throw `number`.
QByteArray diceCommitment(quint32 number, const QByteArray &secret);

// The two dice (1..6 each, in the order drawn) of throw `number` from the thrower's and the
// partner's secret: the 36 ordered outcomes are equally likely. Bytes of a SHA-256 hash of both
// secrets are read one by one, and a byte below 252 (7 * 36) gives the outcome byte % 36; the
// few bytes above are skipped (rejection sampling), and a hash with none left is hashed again.
std::pair<int, int> deriveDice(quint32 number, const QByteArray &throwerSecret,
    const QByteArray &partnerSecret);

class FairDice
{
public:
    // What a partner's dice record did wrong.
    enum class Fault : quint8 {
        None,
        OutOfOrder, // a record that does not belong at this point of the exchange
        Replayed, // a record of a throw that was already taken
        BadCommitment, // the revealed secret does not match its commitment
        MissingReveal, // a throw record without the reveal of its secrets
        WrongDice, // a throw record whose dice are not those the secrets give
        Malformed, // a dice record that cannot be read
    };

    // `randomSecret` gives a fresh secret of protocol::SecretSize bytes each call.
    explicit FairDice(std::function<QByteArray()> randomSecret = {});
    void setSecretSource(std::function<QByteArray()> randomSecret);

    // Forgets everything of an earlier session and returns the commitment for this copy's
    // throw 0, to be sent at once.
    Record start();
    void stop();
    bool running() const { return m_running; }

    // This copy's throws -------------------------------------------------------------------
    // A throw waits for the partner's secret.
    bool throwPending() const { return m_throwPending; }
    // The request for the partner's secret of this copy's next throw.
    Record requestThrow();
    struct OwnThrow
    {
        Fault fault = Fault::None;
        int first = 0;
        int second = 0;
        QList<Record> records; // the reveal, then the commitment for the next throw
    };
    // The partner's secret for the pending throw: the dice and the records to send.
    OwnThrow takeContribution(const protocol::DiceContribution &contribution);

    // The partner's throws ----------------------------------------------------------------
    // The partner has committed to a throw (its dice are checked from then on).
    bool partnerCommitted() const { return m_partnerStarted; }
    Fault takeCommit(const protocol::DiceCommit &commit);
    // The partner throws: this copy's secret for that throw goes in `reply`.
    Fault takeRequest(const protocol::DiceRequest &request, Record &reply);
    Fault takeReveal(const protocol::DiceReveal &reveal);
    // The dice of the partner's throw record (left the larger).
    Fault checkThrow(int left, int right);

private:
    QByteArray freshSecret();

    std::function<QByteArray()> m_randomSecret;
    bool m_running = false;

    quint32 m_myNumber = 0; // this copy's next throw
    QByteArray m_mySecret; // committed to for m_myNumber
    bool m_throwPending = false;

    quint32 m_partnerNumber = 0; // the partner's next throw
    std::optional<QByteArray> m_partnerCommit; // for m_partnerNumber
    std::optional<QByteArray> m_myContribution; // given for m_partnerNumber
    std::optional<std::pair<int, int>> m_expected; // left, right of the partner's revealed throw
    bool m_partnerStarted = false;
};

} // namespace tabla
