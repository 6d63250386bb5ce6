// The tick: throw and move animations, the blinking hint, the end-of-game period, the shake,
// the link work it carries out, partner events and switching itself off.
#include "wired_engines.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::scripted;

class TestTick : public QObject
{
    Q_OBJECT

private slots:
    void throwLandsOnTenthTick_data();
    void throwLandsOnTenthTick();
    void rollingDiceBounceOffTheEdges();
    void moveTakes21TicksAndChangesRowsOnTenth();
    void partnerMoveShowsItsDie();
    void hintBlinks_data();
    void hintBlinks();
    void newHintRestartsBlink();
    void resignationShakesAndLaysOutNextGame();
    void timerSwitchesItselfOff();
    void linkWorkComesFirst();
    void lostLinkEndsTheTick();
    void closeBeforeSessionDoesNotEndTheNextSession();
    void partnerBearingOffLastCheckerEndsTheTick();
    void partnerEventWaitsForLocalThrow();
    void discardedAnimationsDoNotReachNextSession();
};

void TestTick::throwLandsOnTenthTick_data()
{
    QTest::addColumn<bool>("mine");
    QTest::addColumn<int>("x");
    QTest::newRow("local throw, right half") << true << 331;
    QTest::newRow("partner's throw, left half") << false << 87;
}

void TestTick::throwLandsOnTenthTick()
{
    QFETCH(bool, mine);
    QFETCH(int, x);
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    if (mine) {
        SetDice(e, { 5, 2 });
        e.DieLeftClick();
    } else {
        e.TurnState = tsWaiting;
        e.PartnerLeft = 6;
        e.PartnerRight = 3;
        e.ReadyForEvent = false;
        e.StartPartnerRoll();
        QCOMPARE(host.beeps, 1);
    }
    QVERIFY(e.DiceRolling);
    for (int tick = 1; tick <= 9; ++tick) {
        e.ExecutionTimerTimer();
        QVERIFY2(e.DiceRolling, qPrintable(QStringLiteral("landed on tick %1").arg(tick)));
    }
    e.ExecutionTimerTimer();
    QVERIFY(!e.DiceRolling);
    QCOMPARE(e.View.DieLeft.Left, x);
    QCOMPARE(e.View.DieRight.Left, x + 50);
    QCOMPARE(e.View.DieLeft.Top, 216);
    QCOMPARE(e.View.DieRight.Top, 216);
    if (mine) {
        QCOMPARE(e.View.HintText, QStringLiteral("Играй"));
        QVERIFY(e.DieAttached);
    } else {
        QVERIFY(e.ReadyForEvent);
    }
}

// With random(20) always 19, a die moves 29 pixels times RollTick per tick. The local throw
// starts at (379, 439); its half spans x 258..459 and y 30..419.
void TestTick::rollingDiceBounceOffTheEdges()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    e.Random = [](int n) { return n - 1; };
    SetDice(e, { 4, 1 });
    e.DieLeftClick();

    e.ExecutionTimerTimer(); // RollTick 0: nothing moves; y starts below the half and bounces
    QCOMPARE(e.LeftDieX, 379);
    QCOMPARE(e.LeftDieY, 419);
    QCOMPARE(e.LeftDirX, -1);
    QCOMPARE(e.LeftDirY, 1);
    e.ExecutionTimerTimer(); // x 379 - 29; y 419 + 29 bounces off the bottom
    QCOMPARE(e.LeftDieX, 350);
    QCOMPARE(e.LeftDieY, 419);
    QCOMPARE(e.LeftDirY, -1);
    e.ExecutionTimerTimer(); // x 350 - 58, y 419 - 58
    QCOMPARE(e.LeftDieX, 292);
    QCOMPARE(e.LeftDieY, 361);
    e.ExecutionTimerTimer(); // x 292 - 87 passes the left edge of the half
    QCOMPARE(e.LeftDieX, 258);
    QCOMPARE(e.LeftDirX, 1);
    QCOMPARE(e.LeftDieY, 274);
    QCOMPARE(e.View.DieLeft.Left, 258);
    QCOMPARE(e.View.DieLeft.Top, 274);
    // The right die got the same values and so took the same path.
    QCOMPARE(e.RightDieX, 258);
    QCOMPARE(e.RightDieY, 274);

    for (int tick = 5; tick <= 9; ++tick) {
        e.ExecutionTimerTimer();
        QVERIFY(e.LeftDieX >= 258 && e.LeftDieX <= 459);
        QVERIFY(e.LeftDieY >= 30 && e.LeftDieY <= 419);
    }
}

void TestTick::moveTakes21TicksAndChangesRowsOnTenth()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    ThrowAndLand(e, 6, 5);
    const int id = e.TopChecker(24);
    e.RowUnderPointer = 24;
    e.TableImageClick();
    QVERIFY(e.MoveAnimating);
    const int beeps = host.beeps; // the click beeps once

    for (int step = 1; step <= 9; ++step) {
        e.ExecutionTimerTimer();
        QCOMPARE(e.CheckerCount(24), 2);
        // Hidden on steps 1 and 2, shown on 3 and 4, and so on; gone from step 9.
        const bool hidden = step == 1 || step == 2 || step == 5 || step == 6 || step == 9;
        QCOMPARE(e.View.Checker[id].Visible, !hidden);
    }
    e.ExecutionTimerTimer();
    QCOMPARE(e.CheckerCount(24), 1);
    QCOMPARE(e.TopChecker(18), id);
    QCOMPARE(host.beeps, beeps + 1);
    for (int step = 11; step <= 20; ++step) {
        e.ExecutionTimerTimer();
        QVERIFY(e.MoveAnimating);
        const bool hidden = step <= 13 || step == 17 || step == 18;
        QCOMPARE(e.View.Checker[id].Visible, !hidden);
    }
    QCOMPARE(e.MovesPlayed, quint8(0));
    e.ExecutionTimerTimer();
    QVERIFY(!e.MoveAnimating);
    QCOMPARE(e.MovesPlayed, quint8(1)); // AfterMyMove ran on step 21
    QVERIFY(e.LeftUsed);
    QVERIFY(e.DieAttached); // the 5 follows
    QCOMPARE(e.SelectedValue, 5);
}

void TestTick::partnerMoveShowsItsDie()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    e.TurnState = tsWaiting;
    e.HandleMessage(TGameMessage { {}, "m24204", {} });
    e.ExecutionTimerTimer(); // the event is taken
    QVERIFY(e.MoveAnimating);
    QCOMPARE(e.MoveFrom, 1);
    QCOMPARE(e.MoveTo, 5);
    QVERIFY(!e.ReadyForEvent);
    QVERIFY(e.View.PhantomDie.Visible);
    QVERIFY(!e.DieAttached);
    const int id = e.TopChecker(1);
    QCOMPARE(e.View.PhantomDie.Left, e.View.Checker[id].Left + 8);
    QCOMPARE(e.View.PhantomDie.Top, e.View.Checker[id].Top + 8);

    Tick(e, 11);
    QCOMPARE(e.View.PhantomDie.Left, e.View.Checker[id].Left + 8);
    QCOMPARE(e.View.PhantomDie.Top, e.View.Checker[id].Top + 8);
    Tick(e, 8); // step 19
    QVERIFY(e.View.PhantomDie.Visible);
    Tick(e, 1); // step 20
    QVERIFY(!e.View.PhantomDie.Visible);
    Tick(e, 1);
    QVERIFY(!e.MoveAnimating);
    QVERIFY(e.ReadyForEvent);
}

void TestTick::hintBlinks_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("blinking");
    QTest::newRow("1") << 1 << true << true;
    QTest::newRow("15") << 15 << true << true;
    QTest::newRow("16") << 16 << false << true;
    QTest::newRow("30") << 30 << false << true;
    QTest::newRow("31") << 31 << true << true;
    QTest::newRow("60") << 60 << false << true;
    QTest::newRow("75") << 75 << true << true;
    QTest::newRow("90") << 90 << false << true;
    QTest::newRow("91") << 91 << true << false;
}

void TestTick::hintBlinks()
{
    QFETCH(int, ticks);
    QFETCH(bool, red);
    QFETCH(bool, blinking);
    RecordingHost host;
    Engine e(&host);
    e.ButtonFace = QColor(0xF0, 0xF0, 0xF0);
    e.ShowHint(QStringLiteral("Хвърляй"));
    for (int i = 0; i < ticks; ++i)
        e.ExecutionTimerTimer();
    QCOMPARE(e.View.HintColor, red ? QColor(Qt::red) : e.ButtonFace);
    QCOMPARE(e.HintBlinking, blinking);
}

void TestTick::newHintRestartsBlink()
{
    RecordingHost host;
    Engine e(&host);
    e.ShowHint(QStringLiteral("Хвърляй"));
    Tick(e, 20);
    QCOMPARE(e.View.HintColor, e.ButtonFace);
    e.ShowHint(QStringLiteral("Играй"));
    QCOMPARE(e.HintTick, quint8(0));
    Tick(e, 1);
    QCOMPARE(e.View.HintColor, QColor(Qt::red));
    Tick(e, 15);
    QCOMPARE(e.View.HintColor, e.ButtonFace);
}

void TestTick::resignationShakesAndLaysOutNextGame()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    e.TurnState = tsWaiting;
    e.ThrowTableButtonClick();
    QVERIFY(e.Shaking);
    QCOMPARE(host.beeps, 0);

    for (int tick = 1; tick <= 56; ++tick) {
        e.ExecutionTimerTimer();
        QCOMPARE(host.beeps, tick);
        const int top = e.View.TablePos.y();
        if (tick <= 41 && tick % 10 == 1)
            QVERIFY2(top >= -59 && top <= -20, qPrintable(QString::number(top)));
        if (tick <= 46 && tick % 10 == 6)
            QVERIFY2(top >= 20 && top <= 59, qPrintable(QString::number(top)));
    }
    QVERIFY(!e.Shaking);
    QCOMPARE(e.View.TablePos, QPoint(1, 1));
    QCOMPARE(e.View.HintText, QStringLiteral("Аз паднах!"));

    // The checkers lie where they were thrown until the next game is laid out on tick 74.
    Tick(e, 17);
    QCOMPARE(host.beeps, 56);
    QVERIFY(e.GameOverShowing);
    QCOMPARE(e.TurnState, tsLost);
    e.ExecutionTimerTimer();
    QVERIFY(!e.GameOverShowing);
    QCOMPARE(e.TurnState, tsWaiting);
    QCOMPARE(e.View.HintText, QStringLiteral("Той играе"));
    const int id = e.TopChecker(24);
    QCOMPARE(e.View.Checker[id].Left, e.Board[24].Left);
    QCOMPARE(e.PartnerWeekPoints, quint8(2));
}

void TestTick::timerSwitchesItselfOff()
{
    RecordingHost host;
    Engine e(&host);
    e.ShowHint(QStringLiteral("Хвърляй"));
    QVERIFY(host.timer);
    Tick(e, 90);
    QVERIFY(host.timer);
    e.ExecutionTimerTimer();
    QVERIFY(!host.timer);
    QVERIFY(!e.TimerEnabled);

    // Queued events keep it running, even while none can be taken.
    e.TurnState = tsThrow;
    e.HandleMessage(TGameMessage { {}, "y", {} });
    QVERIFY(host.timer);
    Tick(e, 200);
    QVERIFY(host.timer);
    QCOMPARE(e.EventQueue.size(), size_t(1));
}

void TestTick::linkWorkComesFirst()
{
    RecordingHost host;
    Engine e(&host);
    e.ShowHint(QStringLiteral("Хвърляй"));
    e.ShowHelpPending = true;
    e.Link.RejectPending = true;
    e.ExecutionTimerTimer();
    QCOMPARE(host.helpShown, 1);
    QCOMPARE(host.closedIncoming, 1);
    QVERIFY(!e.ShowHelpPending);
    QVERIFY(!e.Link.RejectPending);
    // The help step switches the timer off; the rest of the tick still runs and, with the
    // hint blinking, switches nothing off again.
    QCOMPARE(e.HintTick, quint8(1));
    QVERIFY(!e.TimerEnabled);
}

void TestTick::lostLinkEndsTheTick()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    SetDice(e, { 3, 1 });
    e.DieLeftClick();
    e.Link.DisconnectPending = true;
    const quint8 hintTick = e.HintTick;
    e.ExecutionTimerTimer();
    QCOMPARE(host.sessionEnds, 1);
    QVERIFY(!e.Link.DisconnectPending);
    QCOMPARE(e.RollTick, quint8(0)); // the throw did not advance
    QCOMPARE(e.HintTick, hintTick);
}

// A failed attempt's close is reported while no session runs; if the next session starts
// before the tick has taken that report, the report must not end the new session.
void TestTick::closeBeforeSessionDoesNotEndTheNextSession()
{
    RecordingHost host;
    Engine e(&host);
    e.DrawBoard();
    e.Link.DisconnectPending = true; // left by the earlier connection's close
    e.HandleMessage(TGameMessage { QByteArray(ToWire(GameNames[2])), "a", "Иван" });
    QVERIFY(e.SessionActive);
    e.ExecutionTimerTimer();
    QCOMPARE(host.sessionEnds, 0);
    QCOMPARE(e.HintTick, quint8(1)); // the tick ran on
}

void TestTick::partnerBearingOffLastCheckerEndsTheTick()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    Place(e, { { 24, 15 } }, { { PartnerTray, 14 }, { 22, 1 } });
    e.TurnState = tsWaiting;
    e.HandleMessage(TGameMessage { {}, "m03285", {} });
    Tick(e, 21);
    QVERIFY(e.MoveAnimating);
    const quint8 hintTick = e.HintTick;
    e.ExecutionTimerTimer(); // step 21
    QVERIFY(!e.MoveAnimating);
    QCOMPARE(e.TurnState, tsLost);
    QVERIFY(e.GameOverShowing);
    QCOMPARE(e.GameOverTick, quint8(0)); // the period starts with the next tick
    QCOMPARE(e.HintTick, hintTick);
}

void TestTick::partnerEventWaitsForLocalThrow()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    e.HandleMessage(TGameMessage { {}, "m24186", {} });
    Tick(e, 50);
    QCOMPARE(e.EventQueue.size(), size_t(1));
    QVERIFY(!e.MoveAnimating);
    ThrowAndLand(e, 2, 1);
    Tick(e, 50);
    QCOMPARE(e.EventQueue.size(), size_t(1));
    QVERIFY(PlayRow(e, 24));
    QVERIFY(PlayRow(e, 24)); // the turn passes, and in the same tick the event is taken
    QCOMPARE(e.TurnState, tsWaiting);
    QVERIFY(e.EventQueue.empty());
    QVERIFY(e.MoveAnimating);
    QVERIFY(!e.MoveIsMine);
    QCOMPARE(e.MoveFrom, 1);
}

void TestTick::discardedAnimationsDoNotReachNextSession()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);

    // A partner move is under way when the session ends: its checker is hidden just now.
    e.TurnState = tsWaiting;
    e.HandleMessage(TGameMessage { {}, "m24204", {} });
    Tick(e, 6);
    const int id = e.TopChecker(1);
    QVERIFY(!e.View.Checker[id].Visible);
    e.DiscardAnimations();
    QVERIFY(!e.MoveAnimating);
    QVERIFY(e.View.Checker[id].Visible);
    QVERIFY(!e.View.PhantomDie.Visible);

    e.StartSession();
    Tick(e, 30);
    QCOMPARE(e.CheckerCount(1), 2); // the old move was not applied to the new position
    QCOMPARE(e.CheckerCount(5), 0);

    // A resignation shakes the board and runs the end-of-game period when the session ends.
    e.View.ResignEnabled = true;
    e.ThrowTableButtonClick();
    Tick(e, 3);
    QVERIFY(e.Shaking);
    QVERIFY(e.GameOverShowing);
    QVERIFY(e.View.TablePos != QPoint(1, 1));
    e.DiscardAnimations();
    QVERIFY(!e.Shaking);
    QVERIFY(!e.GameOverShowing);
    QCOMPARE(e.View.TablePos, QPoint(1, 1));

    e.StartSession();
    Tick(e, 200);
    // No next game was set up in the middle of the opening throws, and nothing was scored.
    QCOMPARE(e.TurnState, tsThrow);
    QVERIFY(e.FirstThrowPhase);
    QCOMPARE(e.View.HintText, QStringLiteral("Хвърляй"));
    QCOMPARE(e.PartnerWeekPoints, quint8(0));
    QVERIFY(e.CheckBoardInvariants().isEmpty());
}

QTEST_GUILESS_MAIN(TestTick)
#include "tst_tick.moc"
