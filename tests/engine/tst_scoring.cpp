// Game end, resignation and scoring: points, mars, weeks, the resign button and the mixed
// series.
#include "enginepair.h"
#include "enginescript.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::testsupport;

class TestScoring : public QObject
{
    Q_OBJECT

private slots:
    void scoreOfOneGame_data();
    void scoreOfOneGame();
    void bearingOffLastCheckerEndsGameOnBothCopies();
    void resignButtonIsOffFromGameEndToNextGame();
    void resignBeforeBearingOffGivesMars();
    void resignAfterBearingOffOneGivesOnePoint();
    void resignDuringOwnBearOffCountsTheMove();
    void bothResignAtOnceLeavesOneWinner();
    void mixedSeriesRotate_data();
    void mixedSeriesRotate();
};

namespace {

// Ends the game on one engine and runs the end-of-game period until the next game is set up.
void endAndScore(Engine &e, bool won)
{
    e.endGame(won);
    for (int i = 0; i < 74 && e.animation().gameOverShowing; ++i)
        e.tick();
}

} // namespace

void TestScoring::scoreOfOneGame_data()
{
    QTest::addColumn<bool>("won");
    QTest::addColumn<int>("loserTray"); // checkers the loser has borne off
    QTest::addColumn<QList<int>>(
        "before"); // myWeekPoints, partnerWeekPoints, myWeekMars, partnerWeekMars
    QTest::addColumn<QStringList>("labels"); // Result, Mars, Result7, Mars7

    QTest::newRow("win with mars")
        << true << 0 << QList<int> { 0, 0, 0, 0 } << QStringList { "0:0", "1:0", "2:0", "1:0" };
    QTest::newRow("win by one") << true << 3 << QList<int> { 0, 0, 0, 0 }
                                << QStringList { "0:0", "0:0", "1:0", "0:0" };
    QTest::newRow("loss with mars")
        << false << 0 << QList<int> { 1, 0, 0, 0 } << QStringList { "0:0", "0:1", "1:2", "0:1" };
    QTest::newRow("loss by one") << false << 1 << QList<int> { 0, 0, 0, 0 }
                                 << QStringList { "0:0", "0:0", "0:1", "0:0" };
    // 6:5 and a mars: 8 points win the week, the week starts again, the totals count on.
    QTest::newRow("6:5 win with mars")
        << true << 0 << QList<int> { 6, 5, 1, 2 } << QStringList { "1:0", "1:0", "0:0", "0:0" };
    QTest::newRow("6:0 win by one")
        << true << 1 << QList<int> { 6, 0, 0, 0 } << QStringList { "1:0", "0:0", "0:0", "0:0" };
    // 5:6 and the partner wins by one: 7 points win the week.
    QTest::newRow("5:6 partner wins by one")
        << false << 4 << QList<int> { 5, 6, 0, 1 } << QStringList { "0:1", "0:0", "0:0", "0:0" };
}

void TestScoring::scoreOfOneGame()
{
    QFETCH(bool, won);
    QFETCH(int, loserTray);
    QFETCH(QList<int>, before);
    QFETCH(QStringList, labels);

    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    model::Score score;
    score.myWeekPoints = quint8(before[0]);
    score.partnerWeekPoints = quint8(before[1]);
    score.myWeekMars = quint8(before[2]);
    score.partnerWeekMars = quint8(before[3]);
    e.restoreScore(score);
    // The winner's tray holds all 15; the loser's the given number.
    const int loserRow = won ? PartnerTray : MyTray;
    RowCounts mine { { MyTray, won ? 15 : loserTray } };
    RowCounts partners { { PartnerTray, won ? loserTray : 15 } };
    if (!won)
        mine << qMakePair(1, 15 - loserTray);
    else
        partners << qMakePair(24, 15 - loserTray);
    place(e, mine, partners);
    QCOMPARE(e.checkerCount(loserRow), loserTray);

    endAndScore(e, won);
    QVERIFY(!e.animation().gameOverShowing);
    const QStringList shown { e.view().resultLabel, e.view().marsLabel, e.view().result7Label,
        e.view().mars7Label };
    QCOMPARE(shown, labels);
}

void TestScoring::bearingOffLastCheckerEndsGameOnBothCopies()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.place({ { MyTray, 14 }, { 1, 1 } }, { { 19, 15 } });
    for (Engine *e : { &p.a, &p.b }) {
        e->restoreOpening(false);
        e->setResignEnabled(true);
    }
    p.b.restoreTurnState(TurnState::Waiting);
    setDice(p.a, { 2, 1 });
    p.a.clickLeftDie();
    p.deliver();
    QVERIFY(p.tickUntil([&] { return !p.a.animation().diceRolling; }));
    QVERIFY(p.playRow(p.a, 1)); // bears off the last checker with the 2
    QCOMPARE(p.a.turnState(), TurnState::Won);
    // A win by bearing off sends nothing: the partner sees it on its own board.
    QCOMPARE(p.hostA.commands(), QStringList({ "a", "n21", "m01282" }));

    QVERIFY(p.tickUntil([&] { return p.b.turnState() == TurnState::Lost; }));
    QVERIFY(p.tickUntil(
        [&] { return !p.a.animation().gameOverShowing && !p.b.animation().gameOverShowing; }, 200));
    p.tick(); // the "s" of the winner is handled

    QCOMPARE(p.a.turnState(), TurnState::Throw);
    QCOMPARE(p.a.view().hintText, QStringLiteral("Хвърляй"));
    QCOMPARE(p.hostA.commands().last(), QStringLiteral("s"));
    QCOMPARE(p.b.turnState(), TurnState::Waiting);
    QCOMPARE(p.b.view().hintText, QStringLiteral("Той играе"));
    // Both copies show the same score, each its own number first.
    QCOMPARE(p.a.view().result7Label, QStringLiteral("2:0"));
    QCOMPARE(p.a.view().mars7Label, QStringLiteral("1:0"));
    QCOMPARE(p.b.view().result7Label, QStringLiteral("0:2"));
    QCOMPARE(p.b.view().mars7Label, QStringLiteral("0:1"));
    QCOMPARE(p.b.view().marsLabel, QStringLiteral("0:1"));
    // The next game is laid out: the starting position again, nothing borne off.
    for (Engine *e : { &p.a, &p.b }) {
        QCOMPARE(e->checkerCount(MyTray), 0);
        QCOMPARE(e->checkerCount(24), 2);
        QVERIFY(e->firstTurn());
        QVERIFY(e->view().resignEnabled);
        QCOMPARE(e->view().resignCaption, QStringLiteral("Отказвам се с марс"));
    }

    // The winner's next throw is an ordinary throw.
    setDice(p.a, { 3, 1 });
    p.a.clickLeftDie();
    QCOMPARE(p.hostA.commands().last(), QStringLiteral("n31"));
}

void TestScoring::resignButtonIsOffFromGameEndToNextGame()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    place(e, { { MyTray, 14 }, { 1, 1 } }, { { 19, 14 }, { PartnerTray, 1 } });
    throwAndLand(e, 2, 1);
    QVERIFY(playRow(e, 1));
    QCOMPARE(e.turnState(), TurnState::Won);
    QVERIFY(!e.view().resignEnabled);

    // A press during the end-of-game period (the window would not deliver it) changes nothing.
    runTicks(e, 10);
    e.resign();
    QVERIFY(!e.animation().shaking);
    QCOMPARE(e.turnState(), TurnState::Won);
    QVERIFY(!host.commands().contains("t"));

    runTicks(e, 64);
    QVERIFY(!e.animation().gameOverShowing);
    QVERIFY(e.view().resignEnabled);
    QCOMPARE(e.score().myWeekPoints, quint8(1));
}

void TestScoring::resignBeforeBearingOffGivesMars()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    for (Engine *e : { &p.a, &p.b }) {
        e->restoreOpening(false);
        e->setResignEnabled(true);
        e->restoreTurnState(TurnState::Waiting);
    }
    QCOMPARE(p.a.view().resignCaption, QStringLiteral("Отказвам се с марс"));
    p.a.resign();
    QCOMPARE(p.hostA.focusMoves, 1);
    QCOMPARE(p.hostA.commands().last(), QStringLiteral("t"));
    QCOMPARE(p.a.turnState(), TurnState::Lost);
    QVERIFY(!p.a.view().resignEnabled);
    p.deliver();
    QCOMPARE(p.b.turnState(), TurnState::Won);

    QVERIFY(p.tickUntil(
        [&] { return !p.a.animation().gameOverShowing && !p.b.animation().gameOverShowing; }, 200));
    QCOMPARE(p.b.score().myWeekPoints, quint8(2));
    QCOMPARE(p.b.score().myWeekMars, quint8(1));
    QCOMPARE(p.b.score().myMars, quint8(1));
    QCOMPARE(p.a.score().partnerWeekPoints, quint8(2));
    QCOMPARE(p.a.score().partnerWeekMars, quint8(1));
    QCOMPARE(p.a.score().partnerMars, quint8(1));
}

// Both players press the resign button before either "t" arrives: without a tie-break each
// copy would take the other's resignation as a win, both would throw first in the next game
// and the copies would never be in step again.
void TestScoring::bothResignAtOnceLeavesOneWinner()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    for (Engine *e : { &p.a, &p.b }) {
        e->restoreOpening(false);
        e->setResignEnabled(true);
        e->restoreTurnState(TurnState::Waiting);
    }
    p.a.resign();
    p.b.resign();
    p.tick(3); // both "t" cross, and the end-of-game hints are shown
    QCOMPARE(p.a.turnState(), TurnState::Lost);
    QCOMPARE(p.b.turnState(), TurnState::Won);
    QCOMPARE(p.b.view().hintText, QStringLiteral("Аз победих!"));

    QVERIFY(p.tickUntil(
        [&] { return !p.a.animation().gameOverShowing && !p.b.animation().gameOverShowing; }, 200));
    QCOMPARE(p.a.turnState(), TurnState::Waiting);
    QCOMPARE(p.b.turnState(), TurnState::Throw);
    QCOMPARE(p.a.view().result7Label, QStringLiteral("0:2"));
    QCOMPARE(p.b.view().result7Label, QStringLiteral("2:0"));
    QCOMPARE(p.a.view().mars7Label, QStringLiteral("0:1"));
    QCOMPARE(p.b.view().mars7Label, QStringLiteral("1:0"));
}

void TestScoring::resignAfterBearingOffOneGivesOnePoint()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.place({ { 1, 1 }, { 2, 14 } }, { { 19, 15 } });
    for (Engine *e : { &p.a, &p.b }) {
        e->restoreOpening(false);
        e->setResignEnabled(true);
    }
    p.b.restoreTurnState(TurnState::Waiting);
    setDice(p.a, { 2, 1 });
    p.a.clickLeftDie();
    p.deliver();
    QVERIFY(p.tickUntil([&] { return !p.a.animation().diceRolling; }));
    QVERIFY(p.playRow(p.a, 2));
    QCOMPARE(p.a.checkerCount(MyTray), 1);
    QCOMPARE(p.a.view().resignCaption, QStringLiteral("Отказвам се"));
    QVERIFY(p.tickUntil(
        [&] { return p.b.checkerCount(PartnerTray) == 1 && !p.b.animation().moveAnimating; }));

    p.a.resign();
    p.deliver();
    QVERIFY(p.tickUntil(
        [&] { return !p.a.animation().gameOverShowing && !p.b.animation().gameOverShowing; }, 200));
    QCOMPARE(p.b.view().result7Label, QStringLiteral("1:0"));
    QCOMPARE(p.b.view().mars7Label, QStringLiteral("0:0"));
    QCOMPARE(p.a.view().result7Label, QStringLiteral("0:1"));
    QCOMPARE(p.a.view().mars7Label, QStringLiteral("0:0"));
    QCOMPARE(p.a.view().resignCaption, QStringLiteral("Отказвам се с марс"));
}

// The partner already has the move; applying it here keeps the two copies' mars decisions
// the same.
void TestScoring::resignDuringOwnBearOffCountsTheMove()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    place(e, { { 2, 15 } }, { { 19, 15 } });
    throwAndLand(e, 2, 1);
    e.setRowUnderPointer(2);
    e.clickBoard();
    runTicks(e, 5);
    QVERIFY(e.animation().moveAnimating);
    QCOMPARE(e.checkerCount(MyTray), 0);
    e.resign();
    QCOMPARE(e.checkerCount(MyTray), 1);
    QCOMPARE(host.commands(), QStringList({ "n21", "m02282", "t" }));
    runTicks(e, 80);
    QCOMPARE(e.view().result7Label, QStringLiteral("0:1"));
    QCOMPARE(e.view().mars7Label, QStringLiteral("0:0"));
}

void TestScoring::mixedSeriesRotate_data()
{
    QTest::addColumn<QString>("gameName");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("mixed without Chelebi")
        << QStringLiteral("Смесена табла без челеби")
        << QStringList { "Гюлбаара", "Тапа", "Табла", "Гюлбаара", "Тапа" };
    QTest::newRow("mixed with Chelebi")
        << QStringLiteral("Смесена табла с челеби")
        << QStringList { "Гюлбаара", "Тапа", "Челеби", "Табла", "Гюлбаара" };
    QTest::newRow("Tapa stays Tapa")
        << QStringLiteral("Тапа") << QStringList { "Тапа", "Тапа", "Тапа", "Тапа", "Тапа" };
    QTest::newRow("Chelebi stays Chelebi") << QStringLiteral(
        "Челеби") << QStringList { "Челеби", "Челеби", "Челеби", "Челеби", "Челеби" };
}

void TestScoring::mixedSeriesRotate()
{
    QFETCH(QString, gameName);
    QFETCH(QStringList, labels);
    EnginePair p;
    p.connect(gameName);
    QStringList shownA;
    QStringList shownB;
    for (int game = 0; game < labels.size(); ++game) {
        // Each game is won by the other side, by resignation.
        Engine &loser = game % 2 ? p.b : p.a;
        loser.setResignEnabled(true);
        loser.resign();
        p.deliver();
        QVERIFY(p.tickUntil(
            [&] { return !p.a.animation().gameOverShowing && !p.b.animation().gameOverShowing; },
            200));
        shownA << p.a.view().gameNameLabel;
        shownB << p.b.view().gameNameLabel;
        QCOMPARE(p.a.gameMode(), p.b.gameMode());
        QCOMPARE(shortLabel(p.a.gameMode()), p.a.view().gameNameLabel);
    }
    QCOMPARE(shownA, labels);
    QCOMPARE(shownB, labels);
}

QTEST_GUILESS_MAIN(TestScoring)
#include "tst_scoring.moc"
