// A copy that speaks the protocol extensions, over real TCP on 127.0.0.1, against a partner
// scripted by hand: one that cheats with its dice or its digest is refused with a warning and
// leaves the board and the score as they were; one that speaks only the original records
// plays with it as ever, whichever side initiates.
#include "engine/fairdice.h"
#include "fakepartner.h"
#include "netcopies.h"
#include "protocol/extension.h"

#include <QTcpServer>
#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

QByteArray secretOf(char fill)
{
    return QByteArray(protocol::SecretSize, fill);
}

} // namespace

class FairLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void cheatingPartnerIsRefused_data();
    void cheatingPartnerIsRefused();
    void plainFirstOpeningThrowIsRefused_data();
    void plainFirstOpeningThrowIsRefused();
    void answeringCopyThatThrowsFirstAgreesToNothing();
    void throwWaitsForThePartnersAnnouncement();
    void pressOnTheDieAsksForTheSecret_data();
    void pressOnTheDieAsksForTheSecret();
    void originalPartnerAnswersTheInitiator();
    void originalPartnerInitiates();
};

void FairLinkTest::cheatingPartnerIsRefused_data()
{
    QTest::addColumn<QString>("cheat");
    QTest::addColumn<QString>("warning");
    const QString broken
        = QStringLiteral("Програмата на партньора разкри зарове, които не отговарят на обещаните.");
    const QString replayed
        = QStringLiteral("Програмата на партньора изпрати повторно зарове от старо хвърляне.");
    const QString unrevealed
        = QStringLiteral("Програмата на партньора хвърли зарове, без да ги разкрие.");
    const QString other
        = QStringLiteral("Програмата на партньора обяви зарове, различни от разкритите.");
    const QString drift
        = QStringLiteral("Позициите на двете програми се разминаха; играта е прекъсната.");
    QTest::newRow("honest partner") << "none" << QString();
    QTest::newRow("reveal that breaks the commitment") << "broken commitment" << broken;
    QTest::newRow("old reveal replayed") << "replayed reveal" << replayed;
    QTest::newRow("throw without its reveal") << "unrevealed throw" << unrevealed;
    QTest::newRow("reveal that cannot be read")
        << "unreadable reveal"
        << QStringLiteral("Програмата на партньора изпрати повреден запис за заровете.");
    QTest::newRow("throw with other dice than revealed") << "other dice" << other;
    QTest::newRow("digest of another position") << "wrong digest" << drift;
    QTest::newRow("digest with another score") << "wrong score" << drift;
}

void FairLinkTest::cheatingPartnerIsRefused()
{
    QFETCH(QString, cheat);
    QFETCH(QString, warning);

    FakeSession s;
    const QString failed = s.open(GameNames[2], true);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    FakePartner &fake = s.fake;
    Engine &a = s.a.engine;
    // A's secrets are all one value, so the test can choose the partner's secrets such that
    // A's opening throw is not 6-6 and the partner's beats it: the partner moves first.
    const QByteArray aSecret = secretOf('\x33');
    a.setSecretSource([aSecret] { return aSecret; });
    const auto sum = [](std::pair<int, int> dice) { return dice.first + dice.second; };
    char given = '\x20';
    while (sum(deriveDice(0, aSecret, secretOf(given))) == 12)
        ++given;
    const int aSum = sum(deriveDice(0, aSecret, secretOf(given)));
    char mine = '\x10';
    while (sum(deriveDice(0, secretOf(mine), aSecret)) <= aSum)
        ++mine;
    const QByteArray partnerSecret = secretOf(mine);

    // The announcement follows A's handshake; the partner answers it and commits to throw 0.
    QVERIFY(fake.waitForRecord("e"));
    QCOMPARE(fake.records.at(1).command, QByteArray("e"));
    fake.send(protocol::announcementRecord(protocol::FeatureSet::all()));
    fake.send(protocol::diceCommitRecord(0, diceCommitment(0, partnerSecret)));
    QVERIFY(fake.waitForRecord("zc0"));
    QVERIFY(waitFor([&] { return a.agreedFeatures() == protocol::FeatureSet::all(); }));

    // A makes its opening throw; the partner gives its secret when asked.
    a.clickLeftDie();
    QVERIFY(fake.waitForRecord("zq0"));
    fake.send(protocol::diceContributionRecord(0, secretOf(given)));
    QVERIFY(fake.waitForRecord("f"));
    QVERIFY(
        waitFor([&] { return a.phase() == TurnPhase::OpeningWait && !a.animation().diceRolling; }));
    // A revealed its secret, and its throw is the one the two secrets give.
    const auto reveal = fake.find("zr0");
    QVERIFY(reveal);
    QCOMPARE(reveal->text, aSecret.toHex());
    const auto [f1, f2] = deriveDice(0, aSecret, secretOf(given));
    QCOMPARE(fake.find("f")->command,
        QByteArray("f") + QByteArray::number(std::max(f1, f2))
            + QByteArray::number(std::min(f1, f2)));

    const QString boardBefore = a.position().toText();
    const model::Score scoreBefore = a.score();

    // The partner's own opening throw, honest up to the cheat.
    const size_t seen = fake.records.size();
    fake.send(protocol::diceRequestRecord(0));
    QVERIFY(fake.waitForRecord("zp0", seen));
    QCOMPARE(fake.find("zp0", seen)->text, aSecret.toHex());
    const auto [d1, d2] = deriveDice(0, partnerSecret, aSecret);
    const int left = std::max(d1, d2), right = std::min(d1, d2);
    const Record honestThrow
        = makeRecord(("f" + QByteArray::number(left) + QByteArray::number(right)).constData());

    if (cheat == "broken commitment") {
        fake.send(protocol::diceRevealRecord(0, secretOf(char(mine + 1))));
    } else if (cheat == "unreadable reveal") {
        Record damaged = protocol::diceRevealRecord(0, partnerSecret);
        damaged.setText(damaged.text.left(40));
        fake.send(damaged);
    } else if (cheat == "unrevealed throw") {
        fake.send(honestThrow);
    } else {
        fake.send(protocol::diceRevealRecord(0, partnerSecret));
        fake.send(protocol::diceCommitRecord(1, diceCommitment(1, secretOf('\x12'))));
        if (cheat == "other dice") {
            fake.send(makeRecord(
                ("f" + QByteArray::number(left == 6 ? 5 : left + 1) + QByteArray::number(right))
                    .constData()));
        } else if (cheat == "replayed reveal") {
            fake.send(honestThrow);
            fake.send(protocol::diceRequestRecord(1));
            QVERIFY(fake.waitForRecord("zp1", seen));
            fake.send(protocol::diceRevealRecord(0, partnerSecret));
        } else {
            fake.send(honestThrow);
            if (cheat == "wrong digest" || cheat == "wrong score" || cheat == "none") {
                // What A sees once it has played back the partner's throw: its own board.
                QVERIFY(waitFor([&] { return a.eventQueue().empty() && a.partnerFirstThrown(); }));
                QVERIFY(waitFor([&] { return a.phase() == TurnPhase::PartnerTurn; }));
                protocol::Digest digest;
                digest.hash = a.position().hash();
                if (cheat == "wrong digest") {
                    model::Position moved = a.position();
                    QVERIFY(moved.moveMine(24, 23));
                    digest.hash = moved.hash();
                }
                if (cheat == "wrong score") {
                    // The score goes on from earlier sessions, so the session's first digest
                    // only says where the partner's stands; a later one that counts otherwise
                    // is the fault.
                    fake.send(protocol::digestRecord(digest));
                    digest.score[4] = 1;
                }
                fake.send(protocol::digestRecord(digest));
                if (cheat == "wrong digest" || cheat == "wrong score")
                    QTest::ignoreMessage(
                        QtWarningMsg, QRegularExpression(QStringLiteral("disagree")));
            }
        }
    }

    if (warning.isEmpty()) {
        // The digest was compared (it left the queue) and matched.
        QVERIFY(waitFor([&] { return a.eventQueue().empty(); }));
        QTest::qWait(300);
        QVERIFY(a.sessionActive());
        QVERIFY(s.a.ui.warnings.isEmpty());
        QVERIFY(a.link().partnerFault.isEmpty());
        return;
    }
    QVERIFY(waitFor([&] { return !a.sessionActive(); }));
    QVERIFY(waitFor([&] { return !s.a.ui.warnings.isEmpty(); }));
    QCOMPARE(s.a.ui.warnings, QStringList { warning });
    QCOMPARE(a.position().toText(), boardBefore);
    QCOMPARE(a.score(), scoreBefore);
}

// With shared dice agreed, the partner's very first opening throw must come out of the
// exchange as well: an ordinary "f" is refused, whether or not the partner has committed.
void FairLinkTest::plainFirstOpeningThrowIsRefused_data()
{
    QTest::addColumn<bool>("partnerInitiates");
    QTest::addColumn<bool>("committed");
    QTest::newRow("answering partner, after its first commitment") << false << true;
    QTest::newRow("answering partner, before its first commitment") << false << false;
    QTest::newRow("initiating partner, after its first commitment") << true << true;
    QTest::newRow("initiating partner, before its first commitment") << true << false;
}

void FairLinkTest::plainFirstOpeningThrowIsRefused()
{
    QFETCH(bool, partnerInitiates);
    QFETCH(bool, committed);
    FakeSession s;
    FakeInitiatorSession answering;
    const QString failed = partnerInitiates ? answering.open() : s.open(GameNames[2], true);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    NetCopy &copy = partnerInitiates ? answering.b : s.a;
    FakePartner &partner = partnerInitiates ? answering.initiator : s.fake;
    if (partnerInitiates) {
        partner.send(protocol::announcementRecord(protocol::FeatureSet::all()));
        QVERIFY(partner.waitForRecord("e"));
    } else {
        QVERIFY(partner.waitForRecord("e"));
        partner.send(protocol::announcementRecord(protocol::FeatureSet::all()));
    }
    QVERIFY(waitFor([&] { return copy.engine.agreedFeatures().has(protocol::Feature::Dice); }));
    if (committed)
        partner.send(protocol::diceCommitRecord(0, diceCommitment(0, secretOf('\x41'))));
    partner.send(makeRecord("f66"));
    QVERIFY(waitFor([&] { return !copy.engine.sessionActive(); }));
    QVERIFY(waitFor([&] { return !copy.ui.warnings.isEmpty(); }));
    QCOMPARE(copy.ui.warnings,
        QStringList {
            QStringLiteral("Програмата на партньора хвърли зарове, без да ги разкрие.") });
    QVERIFY(!copy.engine.partnerFirstThrown());
}

// The copy that answers throws before the initiator's announcement has come: its throw is an
// ordinary one at once, and an announcement that comes after it is not answered, so neither
// copy takes the session for one with shared dice.
void FairLinkTest::answeringCopyThatThrowsFirstAgreesToNothing()
{
    FakeInitiatorSession s;
    const QString failed = s.open();
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    s.b.engine.clickLeftDie();
    QVERIFY(!s.b.engine.throwAwaited());
    QVERIFY(s.initiator.waitForRecord("f"));
    s.initiator.send(protocol::announcementRecord(protocol::FeatureSet::all()));
    s.initiator.send(makeRecord("f21"));
    QVERIFY(waitFor([&] {
        return s.b.engine.partnerFirstThrown() || s.b.engine.phase() != TurnPhase::OpeningWait;
    }));
    QTest::qWait(100);
    QVERIFY(s.b.engine.sessionActive());
    QVERIFY(s.b.engine.agreedFeatures().isEmpty());
    QCOMPARE(s.initiator.commands(), (QList<QByteArray> { "a", s.initiator.find("f")->command }));
}

// A throw made before the partner's announcement has come waits for it: no ordinary "f"
// leaves, and once the partner has announced and committed, the throw asks for its secret
// after this copy's own commitment.
void FairLinkTest::throwWaitsForThePartnersAnnouncement()
{
    FakeSession s;
    const QString failed = s.open(GameNames[2], true);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Engine &a = s.a.engine;
    QVERIFY(s.fake.waitForRecord("e"));
    a.clickLeftDie();
    QVERIFY(a.throwAwaited());
    QTest::qWait(200);
    QVERIFY2(!s.fake.find("f") && !s.fake.find("z"), s.fake.commands().join(' ').constData());
    QVERIFY(a.animation().diceRolling);

    // The partner agrees to the dice alone, so no other feature's records come between.
    protocol::FeatureSet dice;
    dice.insert(protocol::Feature::Dice);
    s.fake.send(protocol::announcementRecord(dice));
    s.fake.send(protocol::diceCommitRecord(0, diceCommitment(0, secretOf('\x41'))));
    QVERIFY(s.fake.waitForRecord("zq0"));
    QCOMPARE(s.fake.commands(), (QList<QByteArray> { "a", "e", "zc0", "zq0" }));
    s.fake.send(protocol::diceContributionRecord(0, secretOf('\x42')));
    QVERIFY(s.fake.waitForRecord("f"));
    QVERIFY(
        waitFor([&] { return a.phase() == TurnPhase::OpeningWait && !a.animation().diceRolling; }));
    QVERIFY(a.sessionActive());
}

// With shared dice the press on the die is the throw: the request leaves at the press, and the
// dice, whenever the partner's secret comes, are shown once the button is up, over the die or
// away from it. Nothing is thrown twice and the throw is the one both secrets give.
void FairLinkTest::pressOnTheDieAsksForTheSecret_data()
{
    QTest::addColumn<bool>("answerBeforeRelease");
    QTest::addColumn<bool>("releasedOverDie");
    QTest::newRow("secret while the button is down, released over the die") << true << true;
    QTest::newRow("secret while the button is down, released away") << true << false;
    QTest::newRow("secret after the release") << false << true;
}

void FairLinkTest::pressOnTheDieAsksForTheSecret()
{
    QFETCH(bool, answerBeforeRelease);
    QFETCH(bool, releasedOverDie);
    FakeSession s;
    const QString failed = s.open(GameNames[2], true);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Engine &a = s.a.engine;
    const QByteArray aSecret = secretOf('\x51');
    a.setSecretSource([aSecret] { return aSecret; });
    QVERIFY(s.fake.waitForRecord("e"));
    s.fake.send(protocol::announcementRecord(protocol::FeatureSet::all()));
    s.fake.send(protocol::diceCommitRecord(0, diceCommitment(0, secretOf('\x41'))));
    QVERIFY(s.fake.waitForRecord("zc0"));

    a.pressDie();
    QVERIFY(s.fake.waitForRecord("zq0"));
    QVERIFY(!a.animation().diceRolling);
    const QByteArray given = secretOf('\x42');
    if (answerBeforeRelease) {
        s.fake.send(protocol::diceContributionRecord(0, given));
        QVERIFY(s.fake.waitForRecord("zr0"));
        QTest::qWait(100);
        // The dice wait for the button: nothing is thrown or shown yet.
        QVERIFY(!s.fake.find("f"));
        QCOMPARE(a.phase(), TurnPhase::OpeningThrow);
    }
    if (releasedOverDie)
        a.clickLeftDie();
    else
        a.releaseDie();
    QVERIFY(a.animation().diceRolling);
    if (!answerBeforeRelease)
        s.fake.send(protocol::diceContributionRecord(0, given));
    QVERIFY(s.fake.waitForRecord("f"));
    QVERIFY(
        waitFor([&] { return a.phase() == TurnPhase::OpeningWait && !a.animation().diceRolling; }));
    const auto [f1, f2] = deriveDice(0, aSecret, given);
    QCOMPARE(s.fake.find("f")->command,
        QByteArray("f") + QByteArray::number(std::max(f1, f2))
            + QByteArray::number(std::min(f1, f2)));
    QCOMPARE(s.fake.commands().count("zq0"), 1);
    QVERIFY(!s.fake.find("zq1"));
    QVERIFY(a.sessionActive());
}

// The partner speaks only the original records: A's announcement is all it ever gets that is
// new, and A throws ordinary dice. A throw made before the partner has shown that it
// announces nothing (by its own opening throw) rolls until then.
void FairLinkTest::originalPartnerAnswersTheInitiator()
{
    FakeSession s;
    const QString failed = s.open(GameNames[2], true);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    Engine &a = s.a.engine;
    QVERIFY(s.fake.waitForRecord("e"));
    a.clickLeftDie();
    QTest::qWait(200);
    QVERIFY(!s.fake.find("f"));
    s.fake.send(makeRecord("f21"));
    QVERIFY(s.fake.waitForRecord("f"));
    QVERIFY(waitFor([&] { return a.partnerFirstThrown() || a.phase() != TurnPhase::OpeningWait; }));
    QTest::qWait(100);
    QVERIFY(a.sessionActive());
    QVERIFY(a.agreedFeatures().isEmpty());
    QCOMPARE(
        s.fake.commands().mid(0, 3), (QList<QByteArray> { "a", "e", s.fake.find("f")->command }));
    for (const QByteArray &command : s.fake.commands())
        QVERIFY2(
            command == "e" || QByteArray("acfmnosty").contains(command.at(0)), command.constData());
}

// The partner initiates and speaks only the original records: A answers as ever and sends
// nothing new at all.
void FairLinkTest::originalPartnerInitiates()
{
    const int base = freeBasePort();
    QVERIFY(base);
    NetCopy b(QStringLiteral("Борис"), true);
    b.engine.setOfferedFeatures(protocol::FeatureSet::all());
    b.engine.setDiceSource([] { return 6; }); // 6-6 beats the initiator's 2-1
    QVERIFY(b.startTwoOnComp(base, true));
    FakePartner initiator;
    QVERIFY(initiator.listen(base - Connection::TwoOnCompShift));
    QVERIFY(initiator.connectTo(base + Connection::TwoOnCompShift));
    initiator.send(makeRecord("a", QStringLiteral("Ана"), GameNames[2]));
    QVERIFY(waitFor([&] { return b.link.gameSocketOpen() && initiator.in; }));
    QVERIFY(waitFor([&] { return b.engine.sessionActive() && !initiator.records.empty(); }));
    initiator.send(makeRecord("f21"));
    b.engine.clickLeftDie();
    QVERIFY(initiator.waitForRecord("f"));
    QVERIFY(waitFor([&] { return b.engine.phase() == TurnPhase::Play; }));
    QTest::qWait(100);
    QVERIFY(b.engine.agreedFeatures().isEmpty());
    for (const QByteArray &command : initiator.commands())
        QVERIFY2(QByteArray("acfmnosty").contains(command.at(0)), command.constData());
}

QTEST_MAIN(FairLinkTest)
#include "tst_fairlink.moc"
