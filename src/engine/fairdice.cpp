// Commit-reveal dice (the exchange is described in fairdice.h).
#include "fairdice.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QtEndian>
#include <algorithm>

namespace tabla {

namespace {

// Fixed width and byte order make both copies hash the same bytes for a number, whatever the
// machine: 258 gives 00 00 01 02.
QByteArray numberBytes(quint32 number)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(number, bytes.data());
    return bytes;
}

QByteArray systemSecret()
{
    QByteArray secret(protocol::SecretSize, '\0');
    // The generator fills whole 32-bit words, hence the division; a SecretSize that is not a
    // multiple of four would leave its last bytes zero.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(secret.data()),
        protocol::SecretSize / int(sizeof(quint32)));
    return secret;
}

} // namespace

// Hashing the number along with the secret ties a commitment to one throw, and the leading text
// keeps this hash apart from the one in deriveDice.
QByteArray diceCommitment(quint32 number, const QByteArray &secret)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("tabla dice commitment"));
    hash.addData(numberBytes(number));
    hash.addData(secret);
    return hash.result();
}

// Both copies must pass the thrower's secret first: takeContribution puts its own there,
// takeReveal the revealed one. Swapped secrets would give different dice.
std::pair<int, int> deriveDice(quint32 number, const QByteArray &throwerSecret,
    const QByteArray &partnerSecret)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("tabla dice"));
    hash.addData(numberBytes(number));
    hash.addData(throwerSecret);
    hash.addData(partnerSecret);
    QByteArray bytes = hash.result();
    for (;;) {
        for (char c : bytes) {
            const int value = quint8(c);
            // 252 is 7 * 36, so each of the 36 outcomes has exactly seven byte values; taking 252
            // to 255 too would favour the first four. A byte of 200 gives outcome 20, the dice 4
            // and 3.
            if (value < 252) {
                const int outcome = value % 36;
                return { outcome / 6 + 1, outcome % 6 + 1 };
            }
        }
        // Reached only when no byte of the digest was below 252. Hashing again needs no new
        // randomness, so both copies still arrive at the same dice.
        bytes = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    }
}

FairDice::FairDice(std::function<QByteArray()> randomSecret)
{
    setSecretSource(std::move(randomSecret));
}

void FairDice::setSecretSource(std::function<QByteArray()> randomSecret)
{
    m_randomSecret = randomSecret ? std::move(randomSecret) : systemSecret;
}

QByteArray FairDice::freshSecret()
{
    QByteArray secret = m_randomSecret();
    // A source that returns too few or too many bytes is padded with zeros or cut to the record's
    // size.
    secret.resize(protocol::SecretSize, '\0');
    return secret;
}

Record FairDice::start()
{
    stop();
    m_running = true;
    m_mySecret = freshSecret();
    return protocol::diceCommitRecord(m_myNumber, diceCommitment(m_myNumber, m_mySecret));
}

void FairDice::stop()
{
    m_running = false;
    m_myNumber = 0;
    m_mySecret.clear();
    m_throwPending = false;
    m_partnerNumber = 0;
    m_partnerCommit.reset();
    m_myContribution.reset();
    m_expected.reset();
    m_partnerStarted = false;
}

Record FairDice::requestThrow()
{
    m_throwPending = true;
    return protocol::diceRequestRecord(m_myNumber);
}

FairDice::OwnThrow FairDice::takeContribution(const protocol::DiceContribution &contribution)
{
    OwnThrow result;
    // Both refusals come before any change of state, so a stale or unrequested contribution
    // reveals nothing and uses up no number.
    if (contribution.number < m_myNumber) {
        result.fault = Fault::Replayed;
        return result;
    }
    if (!m_throwPending || contribution.number != m_myNumber) {
        result.fault = Fault::OutOfOrder;
        return result;
    }
    std::tie(result.first, result.second) = deriveDice(m_myNumber, m_mySecret, contribution.secret);
    // The reveal goes before the next commitment: the receiving takeCommit accepts the new number
    // only once takeReveal has moved past the old one.
    result.records << protocol::diceRevealRecord(m_myNumber, m_mySecret);
    ++m_myNumber;
    m_mySecret = freshSecret();
    result.records << protocol::diceCommitRecord(m_myNumber, diceCommitment(m_myNumber, m_mySecret));
    m_throwPending = false;
    return result;
}

FairDice::Fault FairDice::takeCommit(const protocol::DiceCommit &commit)
{
    if (commit.number < m_partnerNumber)
        return Fault::Replayed;
    // A second commitment for the same number is refused, so the secret cannot be exchanged once
    // promised.
    if (commit.number != m_partnerNumber || m_partnerCommit)
        return Fault::OutOfOrder;
    m_partnerCommit = commit.hash;
    m_partnerStarted = true;
    return Fault::None;
}

FairDice::Fault FairDice::takeRequest(const protocol::DiceRequest &request, Record &reply)
{
    if (request.number < m_partnerNumber)
        return Fault::Replayed;
    // One contribution per number, and only after the commitment, so the thrower's secret is fixed
    // before it sees this one.
    if (request.number != m_partnerNumber || !m_partnerCommit || m_myContribution)
        return Fault::OutOfOrder;
    m_myContribution = freshSecret();
    reply = protocol::diceContributionRecord(request.number, *m_myContribution);
    return Fault::None;
}

FairDice::Fault FairDice::takeReveal(const protocol::DiceReveal &reveal)
{
    if (reveal.number < m_partnerNumber)
        return Fault::Replayed;
    if (reveal.number != m_partnerNumber || !m_partnerCommit || !m_myContribution)
        return Fault::OutOfOrder;
    if (diceCommitment(reveal.number, reveal.secret) != *m_partnerCommit)
        return Fault::BadCommitment;
    const auto [first, second] = deriveDice(reveal.number, reveal.secret, *m_myContribution);
    // Stored larger die first, and checkThrow compares in that order: derived 3 and 5 match only a
    // throw of left 5, right 3.
    m_expected = std::make_pair(std::max(first, second), std::min(first, second));
    ++m_partnerNumber;
    m_partnerCommit.reset();
    m_myContribution.reset();
    return Fault::None;
}

FairDice::Fault FairDice::checkThrow(int left, int right)
{
    if (!m_expected)
        return Fault::MissingReveal;
    const auto expected = *m_expected;
    // Each reveal covers one throw; another without a new reveal gets MissingReveal.
    m_expected.reset();
    return expected == std::make_pair(left, right) ? Fault::None : Fault::WrongDice;
}

} // namespace tabla
