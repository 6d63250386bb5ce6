// Game end, resignation and scoring: points, mars, weeks, the resign button and the mixed
// series.
#include "wired_engines.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::scripted;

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
void EndAndScore(Engine &e, bool won)
{
    e.EndGame(won);
    for (int i = 0; i < 74 && e.GameOverShowing; ++i)
        e.ExecutionTimerTimer();
}

} // namespace

void TestScoring::scoreOfOneGame_data()
{
    QTest::addColumn<bool>("won");
    QTest::addColumn<int>("loserTray"); // checkers the loser has borne off
    QTest::addColumn<QList<int>>(
        "before"); // MyWeekPoints, PartnerWeekPoints, MyWeekMars, PartnerWeekMars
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
    StartPlaying(e, gmTabla);
    e.MyWeekPoints = quint8(before[0]);
    e.PartnerWeekPoints = quint8(before[1]);
    e.MyWeekMars = quint8(before[2]);
    e.PartnerWeekMars = quint8(before[3]);
    // The winner's tray holds all 15; the loser's the given number.
    const int loserRow = won ? PartnerTray : MyTray;
    RowCounts mine { { MyTray, won ? 15 : loserTray } };
    RowCounts partners { { PartnerTray, won ? loserTray : 15 } };
    if (!won)
        mine << qMakePair(1, 15 - loserTray);
    else
        partners << qMakePair(24, 15 - loserTray);
    Place(e, mine, partners);
    QCOMPARE(e.CheckerCount(loserRow), loserTray);

    EndAndScore(e, won);
    QVERIFY(!e.GameOverShowing);
    const QStringList shown { e.View.ResultLabel, e.View.MarsLabel, e.View.Result7Label,
        e.View.Mars7Label };
    QCOMPARE(shown, labels);
}

void TestScoring::bearingOffLastCheckerEndsGameOnBothCopies()
{
    Pair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.place({ { MyTray, 14 }, { 1, 1 } }, { { 19, 15 } });
    for (Engine *e : { &p.a, &p.b }) {
        e->FirstThrowPhase = false;
        e->View.ResignEnabled = true;
    }
    p.b.TurnState = tsWaiting;
    SetDice(p.a, { 2, 1 });
    p.a.DieLeftClick();
    p.flush();
    QVERIFY(p.tickUntil([&] { return !p.a.DiceRolling; }));
    QVERIFY(PlayRow(p, p.a, 1)); // bears off the last checker with the 2
    QCOMPARE(p.a.TurnState, tsWon);
    // A win by bearing off sends nothing: the partner sees it on its own board.
    QCOMPARE(p.ha.commands(), QStringList({ "a", "n21", "m01282" }));

    QVERIFY(p.tickUntil([&] { return p.b.TurnState == tsLost; }));
    QVERIFY(p.tickUntil([&] { return !p.a.GameOverShowing && !p.b.GameOverShowing; }, 200));
    p.tick(); // the "s" of the winner is handled

    QCOMPARE(p.a.TurnState, tsThrow);
    QCOMPARE(p.a.View.HintText, QStringLiteral("Хвърляй"));
    QCOMPARE(p.ha.commands().last(), QStringLiteral("s"));
    QCOMPARE(p.b.TurnState, tsWaiting);
    QCOMPARE(p.b.View.HintText, QStringLiteral("Той играе"));
    // Both copies show the same score, each its own number first.
    QCOMPARE(p.a.View.Result7Label, QStringLiteral("2:0"));
    QCOMPARE(p.a.View.Mars7Label, QStringLiteral("1:0"));
    QCOMPARE(p.b.View.Result7Label, QStringLiteral("0:2"));
    QCOMPARE(p.b.View.Mars7Label, QStringLiteral("0:1"));
    QCOMPARE(p.b.View.MarsLabel, QStringLiteral("0:1"));
    // The next game is laid out: the starting position again, nothing borne off.
    for (Engine *e : { &p.a, &p.b }) {
        QCOMPARE(e->CheckerCount(MyTray), 0);
        QCOMPARE(e->CheckerCount(24), 2);
        QVERIFY(e->FirstTurn);
        QVERIFY(e->View.ResignEnabled);
        QCOMPARE(e->View.ResignCaption, QStringLiteral("Отказвам се с марс"));
    }

    // The winner's next throw is an ordinary throw.
    SetDice(p.a, { 3, 1 });
    p.a.DieLeftClick();
    QCOMPARE(p.ha.commands().last(), QStringLiteral("n31"));
}

void TestScoring::resignButtonIsOffFromGameEndToNextGame()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    Place(e, { { MyTray, 14 }, { 1, 1 } }, { { 19, 14 }, { PartnerTray, 1 } });
    ThrowAndLand(e, 2, 1);
    QVERIFY(PlayRow(e, 1));
    QCOMPARE(e.TurnState, tsWon);
    QVERIFY(!e.View.ResignEnabled);

    // A press during the end-of-game period (the window would not deliver it) changes nothing.
    Tick(e, 10);
    e.ThrowTableButtonClick();
    QVERIFY(!e.Shaking);
    QCOMPARE(e.TurnState, tsWon);
    QVERIFY(!host.commands().contains("t"));

    Tick(e, 64);
    QVERIFY(!e.GameOverShowing);
    QVERIFY(e.View.ResignEnabled);
    QCOMPARE(e.MyWeekPoints, quint8(1));
}

void TestScoring::resignBeforeBearingOffGivesMars()
{
    Pair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    for (Engine *e : { &p.a, &p.b }) {
        e->FirstThrowPhase = false;
        e->View.ResignEnabled = true;
        e->TurnState = tsWaiting;
    }
    QCOMPARE(p.a.View.ResignCaption, QStringLiteral("Отказвам се с марс"));
    p.a.ThrowTableButtonClick();
    QCOMPARE(p.ha.focusMoves, 1);
    QCOMPARE(p.ha.commands().last(), QStringLiteral("t"));
    QCOMPARE(p.a.TurnState, tsLost);
    QVERIFY(!p.a.View.ResignEnabled);
    p.flush();
    QCOMPARE(p.b.TurnState, tsWon);

    QVERIFY(p.tickUntil([&] { return !p.a.GameOverShowing && !p.b.GameOverShowing; }, 200));
    QCOMPARE(p.b.MyWeekPoints, quint8(2));
    QCOMPARE(p.b.MyWeekMars, quint8(1));
    QCOMPARE(p.b.MyMars, quint8(1));
    QCOMPARE(p.a.PartnerWeekPoints, quint8(2));
    QCOMPARE(p.a.PartnerWeekMars, quint8(1));
    QCOMPARE(p.a.PartnerMars, quint8(1));
}

// Both players press the resign button before either "t" arrives: without a tie-break each
// copy would take the other's resignation as a win, both would throw first in the next game
// and the copies would never be in step again.
void TestScoring::bothResignAtOnceLeavesOneWinner()
{
    Pair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    for (Engine *e : { &p.a, &p.b }) {
        e->FirstThrowPhase = false;
        e->View.ResignEnabled = true;
        e->TurnState = tsWaiting;
    }
    p.a.ThrowTableButtonClick();
    p.b.ThrowTableButtonClick();
    p.tick(3); // both "t" cross, and the end-of-game hints are shown
    QCOMPARE(p.a.TurnState, tsLost);
    QCOMPARE(p.b.TurnState, tsWon);
    QCOMPARE(p.b.View.HintText, QStringLiteral("Аз победих!"));

    QVERIFY(p.tickUntil([&] { return !p.a.GameOverShowing && !p.b.GameOverShowing; }, 200));
    QCOMPARE(p.a.TurnState, tsWaiting);
    QCOMPARE(p.b.TurnState, tsThrow);
    QCOMPARE(p.a.View.Result7Label, QStringLiteral("0:2"));
    QCOMPARE(p.b.View.Result7Label, QStringLiteral("2:0"));
    QCOMPARE(p.a.View.Mars7Label, QStringLiteral("0:1"));
    QCOMPARE(p.b.View.Mars7Label, QStringLiteral("1:0"));
}

void TestScoring::resignAfterBearingOffOneGivesOnePoint()
{
    Pair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.place({ { 1, 1 }, { 2, 14 } }, { { 19, 15 } });
    for (Engine *e : { &p.a, &p.b }) {
        e->FirstThrowPhase = false;
        e->View.ResignEnabled = true;
    }
    p.b.TurnState = tsWaiting;
    SetDice(p.a, { 2, 1 });
    p.a.DieLeftClick();
    p.flush();
    QVERIFY(p.tickUntil([&] { return !p.a.DiceRolling; }));
    QVERIFY(PlayRow(p, p.a, 2));
    QCOMPARE(p.a.CheckerCount(MyTray), 1);
    QCOMPARE(p.a.View.ResignCaption, QStringLiteral("Отказвам се"));
    QVERIFY(p.tickUntil([&] { return p.b.CheckerCount(PartnerTray) == 1 && !p.b.MoveAnimating; }));

    p.a.ThrowTableButtonClick();
    p.flush();
    QVERIFY(p.tickUntil([&] { return !p.a.GameOverShowing && !p.b.GameOverShowing; }, 200));
    QCOMPARE(p.b.View.Result7Label, QStringLiteral("1:0"));
    QCOMPARE(p.b.View.Mars7Label, QStringLiteral("0:0"));
    QCOMPARE(p.a.View.Result7Label, QStringLiteral("0:1"));
    QCOMPARE(p.a.View.Mars7Label, QStringLiteral("0:0"));
    QCOMPARE(p.a.View.ResignCaption, QStringLiteral("Отказвам се с марс"));
}

// The partner already has the move; applying it here keeps the two copies' mars decisions
// the same.
void TestScoring::resignDuringOwnBearOffCountsTheMove()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    Place(e, { { 2, 15 } }, { { 19, 15 } });
    ThrowAndLand(e, 2, 1);
    e.RowUnderPointer = 2;
    e.TableImageClick();
    Tick(e, 5);
    QVERIFY(e.MoveAnimating);
    QCOMPARE(e.CheckerCount(MyTray), 0);
    e.ThrowTableButtonClick();
    QCOMPARE(e.CheckerCount(MyTray), 1);
    QCOMPARE(host.commands(), QStringList({ "n21", "m02282", "t" }));
    Tick(e, 80);
    QCOMPARE(e.View.Result7Label, QStringLiteral("0:1"));
    QCOMPARE(e.View.Mars7Label, QStringLiteral("0:0"));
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
    Pair p;
    p.connect(gameName);
    QStringList shownA;
    QStringList shownB;
    for (int game = 0; game < labels.size(); ++game) {
        // Each game is won by the other side, by resignation.
        Engine &loser = game % 2 ? p.b : p.a;
        loser.View.ResignEnabled = true;
        loser.ThrowTableButtonClick();
        p.flush();
        QVERIFY(p.tickUntil([&] { return !p.a.GameOverShowing && !p.b.GameOverShowing; }, 200));
        shownA << p.a.View.GameNameLabel;
        shownB << p.b.View.GameNameLabel;
        QCOMPARE(p.a.GameMode, p.b.GameMode);
        QCOMPARE(ShortLabel(p.a.GameMode), p.a.View.GameNameLabel);
    }
    QCOMPARE(shownA, labels);
    QCOMPARE(shownB, labels);
}

QTEST_GUILESS_MAIN(TestScoring)
#include "tst_scoring.moc"
