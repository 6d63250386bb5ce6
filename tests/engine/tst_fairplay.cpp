// Two copies that speak the protocol extensions (shared dice, the position digest), and their
// interplay with a copy that speaks only the original records.
#include "enginepair.h"
#include "enginescript.h"

#include <QRegularExpression>
#include <QtTest>
#include <memory>
#include <random>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

// Secrets from a seeded generator, so a session runs the same every time.
void seedSecrets(Engine &e, quint32 seed)
{
    auto rng = std::make_shared<std::mt19937>(seed);
    e.setSecretSource([rng] {
        QByteArray secret(protocol::SecretSize, '\0');
        for (char &c : secret)
            c = char((*rng)() & 0xFF);
        return secret;
    });
}

void speakExtensions(Engine &e, quint32 seed)
{
    e.setOfferedFeatures(protocol::FeatureSet::all());
    seedSecrets(e, seed);
}

QList<QByteArray> commandsIn(const QByteArray &bytes)
{
    RecordReader reader;
    QList<QByteArray> commands;
    reader.feed(bytes, [&](const Record &record) { commands << record.command; });
    return commands;
}

// Every throw record a copy sent follows the reveal of its secret and the next commitment.
QString plainThrows(const QList<QByteArray> &commands)
{
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const char letter = commands[i].isEmpty() ? '\0' : commands[i].at(0);
        if (letter != 'f' && letter != 'n')
            continue;
        if (i < 2 || !commands[i - 1].startsWith("zc") || !commands[i - 2].startsWith("zr"))
            return QStringLiteral("throw %1 (record %2) came without its reveal")
                .arg(QString::fromLatin1(commands[i]))
                .arg(i);
    }
    return {};
}

qsizetype countStartingWith(const QList<QByteArray> &commands, const char *prefix)
{
    return std::count_if(commands.begin(), commands.end(),
        [prefix](const QByteArray &c) { return c.startsWith(prefix); });
}

} // namespace

class FairPlayTest : public QObject
{
    Q_OBJECT

private slots:
    void wholeGamesWithSharedDice_data();
    void wholeGamesWithSharedDice();
    void originalCopyPlaysAsBefore_data();
    void originalCopyPlaysAsBefore();
    void throwLandsOnItsTenthTickWhenTheSecretComesInTime();
    void throwRollsOnUntilThePartnersSecretComes_data();
    void throwRollsOnUntilThePartnersSecretComes();
    void throwOvertakenByTheGamesEndLeavesTheNextThrowFair();
    void driftedBoardEndsTheSessionWithBothPositionsLogged();
    void earlierSessionsScoresDoNotSplitTheCopies();
};

void FairPlayTest::wholeGamesWithSharedDice_data()
{
    QTest::addColumn<QString>("game");
    QTest::addColumn<bool>("interleaved");
    QTest::addColumn<int>("cuts");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("games");
    QTest::addColumn<bool>("resignAnyTime");
    for (int i = 0; i < int(GameNames.size()); ++i) {
        const QByteArray name = QByteArray::number(i);
        QTest::addRow("lockstep, random cuts, game %d", i)
            << GameNames[size_t(i)] << false << int(EnginePair::RandomCuts) << quint32(100 + i) << 5
            << false;
        QTest::addRow("interleaved, random cuts, game %d", i)
            << GameNames[size_t(i)] << true << int(EnginePair::RandomCuts) << quint32(200 + i) << 5
            << false;
        // Resignations also while records are on their way: the digests' scores must agree.
        QTest::addRow("interleaved, resignations at any time, game %d", i)
            << GameNames[size_t(i)] << true << int(EnginePair::RandomCuts) << quint32(400 + i) << 6
            << true;
    }
    QTest::newRow("lockstep, byte by byte")
        << GameNames[3] << false << int(EnginePair::ByteByByte) << 301u << 3 << false;
    // One byte per tick: a throw's secrets alone take some 250 ticks to cross, so one game.
    QTest::newRow("interleaved, byte by byte")
        << GameNames[1] << true << int(EnginePair::ByteByByte) << 302u << 1 << false;
}

void FairPlayTest::wholeGamesWithSharedDice()
{
    QFETCH(QString, game);
    QFETCH(bool, interleaved);
    QFETCH(int, cuts);
    QFETCH(quint32, seed);
    QFETCH(int, games);
    QFETCH(bool, resignAnyTime);

    EnginePair t(seed, EnginePair::Delivery(cuts));
    t.resignAnyTime = resignAnyTime;
    speakExtensions(t.a, seed * 3 + 1);
    speakExtensions(t.b, seed * 3 + 2);
    t.hostA.logging = t.hostB.logging = true;
    t.connect(game);
    QCOMPARE(t.a.agreedFeatures(), protocol::FeatureSet::all());
    QCOMPARE(t.b.agreedFeatures(), protocol::FeatureSet::all());

    const QString bad
        = interleaved ? t.runInterleaved(games, 400000LL * games) : t.runLockstep(games);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY2(t.a.link().partnerFault.isEmpty(), qPrintable(t.a.link().partnerFault));
    QVERIFY2(t.b.link().partnerFault.isEmpty(), qPrintable(t.b.link().partnerFault));
    QCOMPARE(t.hostA.sessionEnds, 0);
    QCOMPARE(t.hostB.sessionEnds, 0);
    QCOMPARE(t.a.score(), t.b.score().swapped());

    for (const LoopbackHost *host : { &t.hostA, &t.hostB }) {
        const QList<QByteArray> sent = commandsIn(host->sentLog);
        const QString plain = plainThrows(sent);
        QVERIFY2(plain.isEmpty(), qPrintable(plain));
        QVERIFY(countStartingWith(sent, "zr") >= 2);
        QVERIFY(countStartingWith(sent, "d") >= 1);
    }
}

void FairPlayTest::originalCopyPlaysAsBefore_data()
{
    QTest::addColumn<bool>("initiatorSpeaks");
    QTest::addColumn<QString>("game");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("extension copy initiates, Tabla") << true << GameNames[2] << 11u;
    QTest::newRow("extension copy initiates, Gulbara") << true << GameNames[3] << 12u;
    QTest::newRow("original copy initiates, Tabla") << false << GameNames[2] << 13u;
    QTest::newRow("original copy initiates, Chelebi") << false << GameNames[5] << 14u;
}

// A copy with the extensions switched off stands in for one that speaks only the original
// protocol: the games run as ever, and the only new bytes it ever sees are the one
// announcement, when the extension copy initiates.
void FairPlayTest::originalCopyPlaysAsBefore()
{
    QFETCH(bool, initiatorSpeaks);
    QFETCH(QString, game);
    QFETCH(quint32, seed);

    EnginePair t(seed, EnginePair::RandomCuts);
    Engine &speaker = initiatorSpeaks ? t.a : t.b;
    const Engine &original = initiatorSpeaks ? t.b : t.a;
    LoopbackHost &speakerHost = initiatorSpeaks ? t.hostA : t.hostB;
    LoopbackHost &originalHost = initiatorSpeaks ? t.hostB : t.hostA;
    speakExtensions(speaker, seed);
    speakerHost.logging = originalHost.logging = true;
    t.connect(game);

    const QString bad = t.runLockstep(4);
    QVERIFY2(bad.isEmpty(), qPrintable(bad));
    QVERIFY(speaker.agreedFeatures().isEmpty());
    QVERIFY(original.link().partnerFault.isEmpty());
    QVERIFY(speaker.link().partnerFault.isEmpty());

    const QList<QByteArray> seen = commandsIn(speakerHost.sentLog);
    QVERIFY(!seen.isEmpty());
    int announcements = 0;
    for (const QByteArray &command : seen) {
        QVERIFY(!command.isEmpty());
        if (command == "e") {
            ++announcements;
            continue;
        }
        QVERIFY2(QByteArray("acfmnosty").contains(command.at(0)),
            qPrintable(QStringLiteral("new letter sent to an original copy: ")
                + QString::fromLatin1(command)));
    }
    QCOMPARE(announcements, initiatorSpeaks ? 1 : 0);
    if (initiatorSpeaks)
        QCOMPARE(seen.at(1), QByteArray("e")); // right after the handshake
    // The original copy, for its part, sent only the original letters.
    for (const QByteArray &command : commandsIn(originalHost.sentLog))
        QVERIFY2(QByteArray("acfmnosty").contains(command.at(0)), command.constData());
}

// The secret answers at once: the throw shows its dice on the tenth tick, as an ordinary one.
void FairPlayTest::throwLandsOnItsTenthTickWhenTheSecretComesInTime()
{
    int landedAt[2] = { 0, 0 };
    for (int speaks = 0; speaks < 2; ++speaks) {
        EnginePair p;
        if (speaks) {
            speakExtensions(p.a, 5);
            speakExtensions(p.b, 6);
        }
        setDice(p.a, { 5, 3 });
        setDice(p.b, { 2, 1 });
        p.connect(GameNames[2]);
        QCOMPARE(p.a.agreedFeatures().has(protocol::Feature::Dice), bool(speaks));
        p.a.clickLeftDie();
        p.deliver();
        for (int tick = 1; tick <= 20 && !landedAt[speaks]; ++tick) {
            p.tick();
            if (!p.a.animation().diceRolling)
                landedAt[speaks] = tick;
        }
        QVERIFY(landedAt[speaks] > 0);
        QVERIFY(p.a.dice().leftValue >= p.a.dice().rightValue);
        QVERIFY(p.a.dice().rightValue >= 1 && p.a.dice().leftValue <= 6);
    }
    QCOMPARE(landedAt[1], landedAt[0]);
    QCOMPARE(landedAt[0], 10);
}

// The partner's secret comes after `ticksBefore` ticks of the roll. Before the tenth tick the
// throw still lands on its tenth; later, the roll goes on with blank faces, the turn does not
// move on, a second click does not throw again, and the dice land the moment the secret comes,
// without waiting for another tick.
void FairPlayTest::throwRollsOnUntilThePartnersSecretComes_data()
{
    QTest::addColumn<int>("ticksBefore");
    QTest::addColumn<int>("landingTick"); // 0: at once, when the secret comes
    QTest::newRow("in time") << 5 << 10;
    QTest::newRow("just before the tenth tick") << 9 << 10;
    QTest::newRow("just after the tenth tick") << 10 << 0;
    QTest::newRow("long after") << 40 << 0;
}

void FairPlayTest::throwRollsOnUntilThePartnersSecretComes()
{
    QFETCH(int, ticksBefore);
    QFETCH(int, landingTick);
    EnginePair p;
    speakExtensions(p.a, 21);
    speakExtensions(p.b, 22);
    p.connect(GameNames[2]);
    p.a.clickLeftDie();
    QCOMPARE(p.hostA.outbox.size(), 1);
    QVERIFY(p.hostA.outbox.first().command.startsWith("zq"));
    QVERIFY(p.a.throwAwaited());

    for (int tick = 0; tick < ticksBefore; ++tick)
        runTicks(p.a);
    p.a.clickLeftDie(); // an impatient second click
    QCOMPARE(p.hostA.outbox.size(), 1);
    QVERIFY(p.a.animation().diceRolling);
    QCOMPARE(p.a.phase(), TurnPhase::OpeningThrow);
    QVERIFY(!p.a.myFirstThrown());

    p.deliver(); // the request reaches B; its secret comes back
    QVERIFY(!p.a.throwAwaited());
    QVERIFY(p.a.myFirstThrown());
    const int left = p.a.dice().leftValue;
    const int right = p.a.dice().rightValue;
    QVERIFY(left >= right && right >= 1 && left <= 6);
    if (landingTick == 0) {
        // Landed in place, with no tick: the dice lie on the board's middle line.
        QVERIFY(!p.a.animation().diceRolling);
        QCOMPARE(p.a.view().dieLeft.top, p.a.geometry().boardHeight / 2 - 8);
        QCOMPARE(p.a.view().dieRight.top, p.a.geometry().boardHeight / 2 - 8);
    } else {
        int tick = ticksBefore;
        while (p.a.animation().diceRolling && tick < 20) {
            runTicks(p.a);
            ++tick;
        }
        QCOMPARE(tick, landingTick);
    }
    QCOMPARE(p.a.phase(), TurnPhase::OpeningWait);
    // B took A's throw: the reveal matched the commitment and the dice the two secrets.
    QVERIFY(p.b.link().partnerFault.isEmpty());
    QVERIFY(p.hostB.commands().contains(QStringLiteral("zp0")));
    QVERIFY(p.hostA.commands().contains(QStringLiteral("f%1%2").arg(left).arg(right)));
}

// A throw that the end of the game overtook before its secret came: the next throw uses
// that request's answer, and the partner's copy takes it.
void FairPlayTest::throwOvertakenByTheGamesEndLeavesTheNextThrowFair()
{
    EnginePair p;
    speakExtensions(p.a, 31);
    speakExtensions(p.b, 32);
    p.connect(GameNames[2]);
    p.a.clickLeftDie();
    QCOMPARE(p.hostA.outbox.size(), 1);
    p.a.discardAnimations(); // the roll stops, as a new game or session start stops it
    QVERIFY(!p.a.throwAwaited());
    p.a.clickLeftDie(); // no second request while the first is unanswered
    QCOMPARE(p.hostA.outbox.size(), 1);
    QVERIFY(p.a.throwAwaited());
    p.deliver();
    QVERIFY(!p.a.throwAwaited());
    QVERIFY(p.a.myFirstThrown());
    QVERIFY(p.b.link().partnerFault.isEmpty());
    QCOMPARE(p.hostA.commands().filter(QRegularExpression(QStringLiteral("^zq"))).size(), 1);
}

// One copy's board is changed behind the other's back: the next digest finds it, the session
// ends with the warning, and the log line names both positions.
void FairPlayTest::driftedBoardEndsTheSessionWithBothPositionsLogged()
{
    EnginePair t(77, EnginePair::WholeRecords);
    speakExtensions(t.a, 1);
    speakExtensions(t.b, 2);
    t.connect(GameNames[2]);
    QVERIFY(t.settle().isEmpty());

    // B's own checker on its 24 point moves to 23: B's board no longer mirrors A's.
    model::Position drifted = t.b.position();
    QVERIFY(drifted.moveMine(24, 23));
    t.b.setPosition(drifted);
    // A set-up by hand stops both referees, which would otherwise refuse the first move that
    // the drift makes impossible on the other board: here the digest alone must find it.
    t.a.setUpDice([](DiceState &) {});
    t.b.setUpDice([](DiceState &) {});

    QTest::ignoreMessage(QtWarningMsg,
        QRegularExpression(QStringLiteral("disagree.*Partner: tabla .*this copy: tabla ")));
    const QString warning
        = QStringLiteral("Позициите на двете програми се разминаха; играта е прекъсната.");
    for (int action = 0; action < 400; ++action) {
        if (!t.a.link().partnerFault.isEmpty() || !t.b.link().partnerFault.isEmpty())
            break;
        RandomPlayer *p = nextPlayer(*t.playerA, *t.playerB, [] { return false; });
        if (!p)
            break;
        t.actFor(*p);
        t.settle(2000);
    }
    const QString fault = t.a.link().partnerFault + t.b.link().partnerFault;
    QCOMPARE(fault, warning);
}

// The score goes on from one session to the next, also with another partner: a copy that
// played before meets one that did not. Their digests agree on this session's games, and a
// score that then goes astray on one copy is still found.
void FairPlayTest::earlierSessionsScoresDoNotSplitTheCopies()
{
    EnginePair t(91, EnginePair::RandomCuts);
    speakExtensions(t.a, 5);
    speakExtensions(t.b, 6);
    model::Score earlier;
    earlier.myWeeks = 2;
    earlier.partnerWeeks = 1;
    earlier.myMars = 1;
    earlier.myWeekPoints = 5;
    earlier.partnerWeekPoints = 3;
    t.a.restoreScore(earlier);
    t.connect(GameNames[0]);
    QCOMPARE(t.a.agreedFeatures(), protocol::FeatureSet::all());

    // The players act until two games are scored (the pair's own checks want the two scores
    // alike, so the games are played step by step here).
    const auto points = [](const model::Score &s) {
        return 7 * (s.myWeeks + s.partnerWeeks) + s.myWeekPoints + s.partnerWeekPoints;
    };
    const auto play = [&](const std::function<bool()> &done) {
        for (int action = 0; action < 20000 && !done(); ++action) {
            if (!t.a.link().partnerFault.isEmpty() || !t.b.link().partnerFault.isEmpty())
                return;
            RandomPlayer *p = nextPlayer(*t.playerA, *t.playerB, [] { return false; });
            if (!p)
                return;
            t.actFor(*p);
            t.settle(2000);
        }
    };
    play([&] { return points(t.b.score()) >= 2; });
    QVERIFY2(t.a.link().partnerFault.isEmpty(), qPrintable(t.a.link().partnerFault));
    QVERIFY2(t.b.link().partnerFault.isEmpty(), qPrintable(t.b.link().partnerFault));
    QCOMPARE(t.hostA.sessionEnds, 0);
    QCOMPARE(t.hostB.sessionEnds, 0);
    QVERIFY(points(t.b.score()) >= 2);
    // B counted only this session's games, A the same games on top of its earlier score.
    QCOMPARE(t.a.score().myMars - earlier.myMars, int(t.b.score().partnerMars));
    QCOMPARE(int(t.a.score().partnerMars), int(t.b.score().myMars));

    // A's score goes astray behind B's back: B's next check of A's digest finds it.
    model::Score astray = t.a.score();
    astray.myMars = quint8(astray.myMars + 1);
    t.a.restoreScore(astray);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("disagree")));
    play([&] { return false; });
    QCOMPARE(t.b.link().partnerFault,
        QStringLiteral("Позициите на двете програми се разминаха; играта е прекъсната."));
}

QTEST_GUILESS_MAIN(FairPlayTest)
#include "tst_fairplay.moc"
