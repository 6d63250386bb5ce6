// The shared dice: the exchange of commitments, requests, secrets and reveals between a
// thrower and its partner, what each side refuses, and the spread of the dice.
#include "engine/fairdice.h"

#include <QtTest>
#include <array>
#include <memory>
#include <random>

using namespace tabla;
using Fault = FairDice::Fault;

namespace {

// Runs two FairDice objects against each other in memory, with seeded generators supplying the
// secrets so that a run can be repeated. Exchange passes the thrower's first commitment to the
// partner. Its honestThrow then moves request, secret, reveal and next commitment across, which
// leaves both sides ready for another throw. The refusal tests take one honest throw first, then
// break a single step and compare the Fault returned. The two statistical tests skip the exchange
// and count dice worked out directly from pairs of secrets.
std::function<QByteArray()> seededSecrets(quint32 seed)
{
    // The generator is shared because a std::function may be copied: copies continue one stream
    // instead of each restarting it.
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng] {
        QByteArray secret(protocol::SecretSize, '\0');
        for (char &c : secret)
            c = char((*rng)() & 0xFF);
        return secret;
    };
}

template <typename T> T parsed(const Record &record)
{
    const auto value = protocol::parseExtension(record);
    // The type is checked before std::get, which would throw on another alternative. qFatal is
    // used because QVERIFY's bare return does not fit a function with a result.
    if (!value || !std::holds_alternative<T>(*value))
        qFatal("not the record expected: %s", record.command.constData());
    return std::get<T>(*value);
}

// Pearson's chi-square of counts against equal expected counts.
template <size_t N> double chiSquare(const std::array<int, N> &counts, int total)
{
    // With 72000 throws on 36 cells, 2000 are expected in each; a cell holding 2100 adds 100 * 100
    // / 2000 = 5 to the sum.
    const double expected = double(total) / double(N);
    double sum = 0;
    for (int count : counts)
        sum += (count - expected) * (count - expected) / expected;
    return sum;
}

// The 0.999 quantile of chi-square with 35 degrees of freedom.
constexpr double Critical35 = 66.62;

// A thrower and its partner, each with its own FairDice, exchanging records by hand.
struct Exchange
{
    FairDice thrower { seededSecrets(1) };
    FairDice partner { seededSecrets(2) };

    Exchange()
    {
        partner.start();
        // The partner must hold the commitment to throw 0 before it can accept the request for it.
        QCOMPARE(partner.takeCommit(parsed<protocol::DiceCommit>(thrower.start())), Fault::None);
    }

    // One whole honest throw; the thrower's dice, larger first.
    std::pair<int, int> honestThrow(QList<Record> *revealRecords = nullptr)
    {
        Record contribution;
        const Fault request = partner.takeRequest(parsed<protocol::DiceRequest>(thrower.requestThrow()), contribution);
        if (request != Fault::None)
            qFatal("the request was refused");
        const FairDice::OwnThrow own = thrower.takeContribution(parsed<protocol::DiceContribution>(contribution));
        if (own.fault != Fault::None || own.records.size() != 2)
            qFatal("the contribution was refused");
        if (revealRecords)
            *revealRecords = own.records;
        // The reveal settles this throw and the second record commits to the next one, so
        // honestThrow can be called again at once.
        if (partner.takeReveal(parsed<protocol::DiceReveal>(own.records[0])) != Fault::None
            || partner.takeCommit(parsed<protocol::DiceCommit>(own.records[1])) != Fault::None)
            qFatal("the reveal was refused");
        return { std::max(own.first, own.second), std::min(own.first, own.second) };
    }
};

} // namespace

class FairDiceTest : public QObject
{
    Q_OBJECT

private slots:
    void honestThrowsAgreeOnBothSides();
    void partnerRefuses_data();
    void partnerRefuses();
    void throwerRefusesAStrayOrOldSecret();
    void orderedOutcomesAreUniform();
    void chiSquareCatchesABiasedDerivation();
};

void FairDiceTest::honestThrowsAgreeOnBothSides()
{
    Exchange x;
    for (int i = 0; i < 50; ++i) {
        const auto [left, right] = x.honestThrow();
        QVERIFY(left >= right && right >= 1 && left <= 6);
        QCOMPARE(x.partner.checkThrow(left, right), Fault::None);
    }
    QVERIFY(!x.thrower.throwPending());
}

void FairDiceTest::partnerRefuses_data()
{
    QTest::addColumn<QString>("cheat");
    QTest::addColumn<int>("fault");
    // Faults travel as int, and the cheat string picks the branch in partnerRefuses, so the two
    // spellings must match.
    QTest::newRow("reveal of another secret than the one committed") << "other secret" << int(Fault::BadCommitment);
    QTest::newRow("reveal of the last throw again") << "replayed reveal" << int(Fault::Replayed);
    QTest::newRow("reveal before the throw was asked for") << "early reveal" << int(Fault::OutOfOrder);
    QTest::newRow("throw record without a reveal") << "no reveal" << int(Fault::MissingReveal);
    QTest::newRow("throw record with other dice") << "other dice" << int(Fault::WrongDice);
    QTest::newRow("request of a throw already taken") << "replayed request" << int(Fault::Replayed);
    QTest::newRow("request of a throw not committed to") << "request ahead" << int(Fault::OutOfOrder);
    QTest::newRow("commitment for a throw already committed") << "second commitment" << int(Fault::OutOfOrder);
}

void FairDiceTest::partnerRefuses()
{
    QFETCH(QString, cheat);
    QFETCH(int, fault);

    Exchange x;
    QList<Record> lastReveal;
    const auto [left, right] = x.honestThrow(&lastReveal);
    QCOMPARE(x.partner.checkThrow(left, right), Fault::None);

    // Every row expects a fault, so a cheat string that matches no branch fails the final
    // comparison.
    Fault got = Fault::None;
    Record reply;
    if (cheat == "other secret") {
        // Throw 0 is finished, so 1 is the next number. Without this request the reveal would be
        // refused for its order, before its secret mattered.
        QCOMPARE(x.partner.takeRequest({ 1 }, reply), Fault::None);
        got = x.partner.takeReveal({ 1, QByteArray(protocol::SecretSize, '\x5a') });
    } else if (cheat == "replayed reveal") {
        QCOMPARE(x.partner.takeRequest({ 1 }, reply), Fault::None);
        got = x.partner.takeReveal(parsed<protocol::DiceReveal>(lastReveal[0]));
    } else if (cheat == "early reveal") {
        got = x.partner.takeReveal({ 1, QByteArray(protocol::SecretSize, '\x01') });
    } else if (cheat == "no reveal") {
        // The earlier checkThrow used up the only reveal, so no dice are acceptable here.
        got = x.partner.checkThrow(6, 6);
    } else if (cheat == "other dice") {
        const auto [l, r] = x.honestThrow();
        // The larger die moves by one and stays within 1 to 6: 4 becomes 5, 6 becomes 5. The pair
        // always differs from the real one.
        got = x.partner.checkThrow(l == 6 ? 5 : l + 1, r);
    } else if (cheat == "replayed request") {
        got = x.partner.takeRequest({ 0 }, reply);
    } else if (cheat == "request ahead") {
        got = x.partner.takeRequest({ 2 }, reply);
    } else if (cheat == "second commitment") {
        // This is the commitment to throw 1, which honestThrow has already handed over.
        got = x.partner.takeCommit(parsed<protocol::DiceCommit>(lastReveal[1]));
    }
    QCOMPARE(int(got), fault);
}

void FairDiceTest::throwerRefusesAStrayOrOldSecret()
{
    Exchange x;
    x.honestThrow();
    // A secret for a throw this copy has not asked for, and one for its last throw.
    QCOMPARE(x.thrower.takeContribution({ 1, QByteArray(protocol::SecretSize, '\0') }).fault, Fault::OutOfOrder);
    x.thrower.requestThrow();
    QCOMPARE(x.thrower.takeContribution({ 0, QByteArray(protocol::SecretSize, '\0') }).fault, Fault::Replayed);
    // Refusing an old secret must leave the request open, since the right answer can still arrive.
    QVERIFY(x.thrower.throwPending());
}

// 72 000 throws from seeded secrets fall evenly on the 36 ordered outcomes.
void FairDiceTest::orderedOutcomesAreUniform()
{
    const auto thrower = seededSecrets(2024);
    const auto partner = seededSecrets(4202);
    constexpr int Throws = 72000;
    std::array<int, 36> counts {};
    std::array<int, 6> faces {};
    for (int n = 0; n < Throws; ++n) {
        // C++ leaves the order of argument evaluation open, but each side draws from its own
        // generator, so the dice do not depend on it.
        const auto [first, second] = deriveDice(quint32(n), thrower(), partner());
        QVERIFY(first >= 1 && first <= 6 && second >= 1 && second <= 6);
        // Maps (1, 1) to 0, (3, 5) to 2 * 6 + 4 = 16 and (6, 6) to 35; the range check above keeps
        // the index inside the array.
        ++counts[size_t((first - 1) * 6 + (second - 1))];
        ++faces[size_t(first - 1)];
    }
    const double chi = chiSquare(counts, Throws);
    QVERIFY2(chi < Critical35, qPrintable(QStringLiteral("chi-square %1").arg(chi)));
    for (int count : faces)
        QVERIFY(count > 0);
}

// The same test on the same hashes read as `nibble % 6` per die (sixteen values onto six
// faces) rejects it: the test has the power to see such a bias.
void FairDiceTest::chiSquareCatchesABiasedDerivation()
{
    const auto thrower = seededSecrets(2024);
    const auto partner = seededSecrets(4202);
    constexpr int Throws = 72000;
    std::array<int, 36> counts {};
    for (int n = 0; n < Throws; ++n) {
        const QByteArray hash = QCryptographicHash::hash(thrower() + partner(), QCryptographicHash::Sha256);
        // Remainders 0 to 3 each come from three nibbles (0 from 0, 6 and 12), but 4 and 5 from
        // only two. A pair of common faces is thus expected 72000 * 9 / 256, about 2531 times,
        // instead of 2000, and the whole sum comes to around 4570.
        const int first = (quint8(hash[0]) & 0x0F) % 6;
        const int second = (quint8(hash[0]) >> 4) % 6;
        ++counts[size_t(first * 6 + second)];
    }
    const double chi = chiSquare(counts, Throws);
    QVERIFY2(chi > Critical35, qPrintable(QStringLiteral("chi-square %1").arg(chi)));
}

QTEST_GUILESS_MAIN(FairDiceTest)
#include "tst_fairdice.moc"
