// The tick: throw and move animations, the blinking hint, the end-of-game period, the shake,
// the link work it carries out, partner events and switching itself off.
#include "enginechecks.h"
#include "enginepair.h"
#include "enginescript.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::testsupport;

class TestTick : public QObject
{
    Q_OBJECT

private slots:
    void throwLandsOnTenthTick_data();
    void throwLandsOnTenthTick();
    void rollingDiceBounceOffTheEdges();
    void moveTakes21TicksAndChangesRowsOnTenth();
    void followUpIsDecidedWhenTheMoveIsMade();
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
    startPlaying(e, GameMode::Tabla);
    if (mine) {
        setDice(e, { 5, 2 });
        e.clickLeftDie();
    } else {
        e.restoreTurnState(TurnState::Waiting);
        e.setUpDice([&](DiceState &d) {
            d.partnerLeft = 6;
            d.partnerRight = 3;
        });
        e.setReadyForEvent(false);
        e.startPartnerRoll();
        QCOMPARE(host.beeps, 1);
    }
    QVERIFY(e.animation().diceRolling);
    for (int tick = 1; tick <= 9; ++tick) {
        e.tick();
        QVERIFY2(
            e.animation().diceRolling, qPrintable(QStringLiteral("landed on tick %1").arg(tick)));
    }
    e.tick();
    QVERIFY(!e.animation().diceRolling);
    QCOMPARE(e.view().dieLeft.left, x);
    QCOMPARE(e.view().dieRight.left, x + 50);
    QCOMPARE(e.view().dieLeft.top, 216);
    QCOMPARE(e.view().dieRight.top, 216);
    if (mine) {
        QCOMPARE(e.view().hintText, QStringLiteral("Играй"));
        QVERIFY(e.dice().dieAttached);
    } else {
        QVERIFY(e.readyForEvent());
    }
}

// With random(20) always 19, a die moves 29 pixels times rollTick per tick. The local throw
// starts at (379, 439); its half spans x 258..459 and y 30..419.
void TestTick::rollingDiceBounceOffTheEdges()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    e.setRandom([](int n) { return n - 1; });
    setDice(e, { 4, 1 });
    e.clickLeftDie();

    e.tick(); // rollTick 0: nothing moves; y starts below the half and bounces
    QCOMPARE(e.animation().leftDieX, 379);
    QCOMPARE(e.animation().leftDieY, 419);
    QCOMPARE(e.animation().leftDirX, -1);
    QCOMPARE(e.animation().leftDirY, 1);
    e.tick(); // x 379 - 29; y 419 + 29 bounces off the bottom
    QCOMPARE(e.animation().leftDieX, 350);
    QCOMPARE(e.animation().leftDieY, 419);
    QCOMPARE(e.animation().leftDirY, -1);
    e.tick(); // x 350 - 58, y 419 - 58
    QCOMPARE(e.animation().leftDieX, 292);
    QCOMPARE(e.animation().leftDieY, 361);
    e.tick(); // x 292 - 87 passes the left edge of the half
    QCOMPARE(e.animation().leftDieX, 258);
    QCOMPARE(e.animation().leftDirX, 1);
    QCOMPARE(e.animation().leftDieY, 274);
    QCOMPARE(e.view().dieLeft.left, 258);
    QCOMPARE(e.view().dieLeft.top, 274);
    // The right die got the same values and so took the same path.
    QCOMPARE(e.animation().rightDieX, 258);
    QCOMPARE(e.animation().rightDieY, 274);

    for (int tick = 5; tick <= 9; ++tick) {
        e.tick();
        QVERIFY(e.animation().leftDieX >= 258 && e.animation().leftDieX <= 459);
        QVERIFY(e.animation().leftDieY >= 30 && e.animation().leftDieY <= 419);
    }
}

void TestTick::moveTakes21TicksAndChangesRowsOnTenth()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    throwAndLand(e, 6, 5);
    const int id = e.topChecker(24);
    const model::Position before = e.position();
    e.setRowUnderPointer(24);
    e.clickBoard();
    QVERIFY(e.animation().moveAnimating);
    const int beeps = host.beeps; // the click beeps once
    // The game made the move with the click; its picture follows on step 10.
    model::Position moved = before;
    QVERIFY(moved.moveMine(24, 18));
    QCOMPARE(e.position(), moved);

    for (int step = 1; step <= 9; ++step) {
        e.tick();
        QCOMPARE(e.checkerCount(24), 2);
        QCOMPARE(e.position(), moved);
        // Hidden on steps 1 and 2, shown on 3 and 4, and so on; gone from step 9.
        const bool hidden = step == 1 || step == 2 || step == 5 || step == 6 || step == 9;
        QCOMPARE(e.view().checker[id].visible, !hidden);
    }
    e.tick();
    QCOMPARE(e.checkerCount(24), 1);
    QCOMPARE(e.topChecker(18), id);
    QCOMPARE(host.beeps, beeps + 1);
    for (int step = 11; step <= 20; ++step) {
        e.tick();
        QVERIFY(e.animation().moveAnimating);
        const bool hidden = step <= 13 || step == 17 || step == 18;
        QCOMPARE(e.view().checker[id].visible, !hidden);
    }
    QCOMPARE(e.dice().movesPlayed, quint8(0));
    e.tick();
    QVERIFY(!e.animation().moveAnimating);
    QCOMPARE(e.dice().movesPlayed, quint8(1)); // afterMyMove ran on step 21
    QVERIFY(e.dice().leftUsed);
    QVERIFY(e.dice().dieAttached); // the 5 follows
    QCOMPARE(e.dice().selectedValue, 5);
}

// The game decides what follows a move when the move is made; the animation only releases it
// on its last tick. A position changed under the running animation (something no game does,
// set up here to show where the decision is taken) does not change it.
void TestTick::followUpIsDecidedWhenTheMoveIsMade()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    // One checker of mine, on the bar; the partner holds every entry point but 22, and 16.
    const auto pos = model::Position::fromText(
        QStringLiteral("tabla mbar:m 24:p2 23:p2 21:p2 20:p2 19:p2 16:p2 13:p3 mtray:m14"));
    QVERIFY(pos);
    e.setPosition(*pos);
    e.restoreTurnState(TurnState::Throw);
    throwAndLand(e, 6, 3);
    QCOMPARE(e.turnState(), TurnState::Play);
    QVERIFY(!e.dice().leftPlayable); // 6 enters on 19: held
    QVERIFY(e.play(model::Move { MyBar, 22, 3 }));
    // Entered on 22, the 6 is held (16): the turn passes, decided now and sent on step 21.
    const auto reopened = model::Position::fromText(
        QStringLiteral("tabla 22:m 24:p2 23:p2 21:p2 20:p2 19:p2 13:p3 mtray:m14 ptray:p2"));
    QVERIFY(reopened);
    runTicks(e, 12);
    e.setPosition(*reopened); // a 6 from 22 to 16 would be open now
    QVERIFY(e.canMove(22, 6));
    runTicks(e, 8);
    QVERIFY(e.animation().moveAnimating);
    QCOMPARE(host.commands().last(), QStringLiteral("m27223"));
    runTicks(e, 1);
    QVERIFY(!e.animation().moveAnimating);
    QCOMPARE(host.commands().last(), QStringLiteral("y"));
    QCOMPARE(e.turnState(), TurnState::Waiting);
}

void TestTick::partnerMoveShowsItsDie()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    e.setUpReferee([](Referee &r) { r.stop(); }); // a bare partner move, without its throw
    e.restoreTurnState(TurnState::Waiting);
    const model::Position before = e.position();
    e.setReadyForEvent(false); // a throw of the partner is being shown
    e.handleRecord(Record { {}, "m24204", {} });
    e.tick();
    // A queued move waits, and so does the game: it takes the move with its event.
    QCOMPARE(e.position(), before);
    QVERIFY(!e.animation().moveAnimating);
    e.setReadyForEvent(true);
    e.tick(); // the event is taken
    QVERIFY(e.animation().moveAnimating);
    QCOMPARE(e.animation().moveFrom, 1);
    QCOMPARE(e.animation().moveTo, 5);
    model::Position moved = before;
    QVERIFY(moved.applyPartnerMove(24, 20));
    QCOMPARE(e.position(), moved);
    QCOMPARE(e.checkerCount(1), 2); // the picture changes rows on step 10
    QVERIFY(!e.readyForEvent());
    QVERIFY(e.view().phantomDie.visible);
    QVERIFY(!e.dice().dieAttached);
    const int id = e.topChecker(1);
    QCOMPARE(e.view().phantomDie.left, e.view().checker[id].left + 8);
    QCOMPARE(e.view().phantomDie.top, e.view().checker[id].top + 8);

    runTicks(e, 11);
    QCOMPARE(e.view().phantomDie.left, e.view().checker[id].left + 8);
    QCOMPARE(e.view().phantomDie.top, e.view().checker[id].top + 8);
    runTicks(e, 8); // step 19
    QVERIFY(e.view().phantomDie.visible);
    runTicks(e, 1); // step 20
    QVERIFY(!e.view().phantomDie.visible);
    runTicks(e, 1);
    QVERIFY(!e.animation().moveAnimating);
    QVERIFY(e.readyForEvent());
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
    e.setButtonFace(QColor(0xF0, 0xF0, 0xF0));
    e.showHint(QStringLiteral("Хвърляй"));
    for (int i = 0; i < ticks; ++i)
        e.tick();
    QCOMPARE(e.view().hintColor, red ? QColor(Qt::red) : e.geometry().buttonFace);
    QCOMPARE(e.animation().hintBlinking, blinking);
}

void TestTick::newHintRestartsBlink()
{
    RecordingHost host;
    Engine e(&host);
    e.showHint(QStringLiteral("Хвърляй"));
    runTicks(e, 20);
    QCOMPARE(e.view().hintColor, e.geometry().buttonFace);
    e.showHint(QStringLiteral("Играй"));
    QCOMPARE(e.animation().hintTick, quint8(0));
    runTicks(e, 1);
    QCOMPARE(e.view().hintColor, QColor(Qt::red));
    runTicks(e, 15);
    QCOMPARE(e.view().hintColor, e.geometry().buttonFace);
}

void TestTick::resignationShakesAndLaysOutNextGame()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    e.restoreTurnState(TurnState::Waiting);
    e.resign();
    QVERIFY(e.animation().shaking);
    QCOMPARE(host.beeps, 0);

    for (int tick = 1; tick <= 56; ++tick) {
        e.tick();
        QCOMPARE(host.beeps, tick);
        const int top = e.view().tablePos.y();
        if (tick <= 41 && tick % 10 == 1)
            QVERIFY2(top >= -59 && top <= -20, qPrintable(QString::number(top)));
        if (tick <= 46 && tick % 10 == 6)
            QVERIFY2(top >= 20 && top <= 59, qPrintable(QString::number(top)));
    }
    QVERIFY(!e.animation().shaking);
    QCOMPARE(e.view().tablePos, QPoint(1, 1));
    QCOMPARE(e.view().hintText, QStringLiteral("Аз паднах!"));

    // The checkers lie where they were thrown until the next game is laid out on tick 74.
    runTicks(e, 17);
    QCOMPARE(host.beeps, 56);
    QVERIFY(e.animation().gameOverShowing);
    QCOMPARE(e.turnState(), TurnState::Lost);
    e.tick();
    QVERIFY(!e.animation().gameOverShowing);
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(e.view().hintText, QStringLiteral("Той играе"));
    const int id = e.topChecker(24);
    QCOMPARE(e.view().checker[id].left, e.board()[24].left);
    QCOMPARE(e.score().partnerWeekPoints, quint8(2));
}

void TestTick::timerSwitchesItselfOff()
{
    RecordingHost host;
    Engine e(&host);
    e.showHint(QStringLiteral("Хвърляй"));
    QVERIFY(host.timer);
    runTicks(e, 90);
    QVERIFY(host.timer);
    e.tick();
    QVERIFY(!host.timer);
    QVERIFY(!e.timerEnabled());

    // Queued events keep it running, even while none can be taken.
    e.restoreTurnState(TurnState::Throw);
    e.handleRecord(Record { {}, "y", {} });
    QVERIFY(host.timer);
    runTicks(e, 200);
    QVERIFY(host.timer);
    QCOMPARE(e.eventQueue().size(), size_t(1));
}

void TestTick::linkWorkComesFirst()
{
    RecordingHost host;
    Engine e(&host);
    e.showHint(QStringLiteral("Хвърляй"));
    e.setShowHelpPending(true);
    e.requestCloseExtraIncoming();
    e.tick();
    QCOMPARE(host.helpShown, 1);
    QCOMPARE(host.closedIncoming, 1);
    QVERIFY(!e.showHelpPending());
    QVERIFY(!e.link().rejectPending);
    // The help step switches the timer off; the rest of the tick still runs and, with the
    // hint blinking, switches nothing off again.
    QCOMPARE(e.animation().hintTick, quint8(1));
    QVERIFY(!e.timerEnabled());
}

void TestTick::lostLinkEndsTheTick()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    setDice(e, { 3, 1 });
    e.clickLeftDie();
    e.requestSessionEnd();
    const quint8 hintTick = e.animation().hintTick;
    e.tick();
    QCOMPARE(host.sessionEnds, 1);
    QVERIFY(!e.link().disconnectPending);
    QCOMPARE(e.animation().rollTick, quint8(0)); // the throw did not advance
    QCOMPARE(e.animation().hintTick, hintTick);
}

// A failed attempt's close is reported while no session runs; if the next session starts
// before the tick has taken that report, the report must not end the new session.
void TestTick::closeBeforeSessionDoesNotEndTheNextSession()
{
    RecordingHost host;
    Engine e(&host);
    e.drawBoard();
    e.requestSessionEnd(); // left by the earlier connection's close
    e.handleRecord(Record { QByteArray(toWire(GameNames[2])), "a", "Иван" });
    QVERIFY(e.sessionActive());
    e.tick();
    QCOMPARE(host.sessionEnds, 0);
    QCOMPARE(e.animation().hintTick, quint8(1)); // the tick ran on
}

void TestTick::partnerBearingOffLastCheckerEndsTheTick()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    place(e, { { 24, 15 } }, { { PartnerTray, 14 }, { 22, 1 } });
    e.restoreTurnState(TurnState::Waiting);
    e.handleRecord(Record { {}, "m03285", {} });
    runTicks(e, 21);
    QVERIFY(e.animation().moveAnimating);
    const quint8 hintTick = e.animation().hintTick;
    e.tick(); // step 21
    QVERIFY(!e.animation().moveAnimating);
    QCOMPARE(e.turnState(), TurnState::Lost);
    QVERIFY(e.animation().gameOverShowing);
    QCOMPARE(e.animation().gameOverTick, quint8(0)); // the period starts with the next tick
    QCOMPARE(e.animation().hintTick, hintTick);
}

void TestTick::partnerEventWaitsForLocalThrow()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    e.setUpReferee([](Referee &r) { r.stop(); }); // a bare partner move, without its throw
    e.handleRecord(Record { {}, "m24186", {} });
    runTicks(e, 50);
    QCOMPARE(e.eventQueue().size(), size_t(1));
    QVERIFY(!e.animation().moveAnimating);
    throwAndLand(e, 2, 1);
    runTicks(e, 50);
    QCOMPARE(e.eventQueue().size(), size_t(1));
    QVERIFY(playRow(e, 24));
    QVERIFY(playRow(e, 24)); // the turn passes, and in the same tick the event is taken
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QVERIFY(e.eventQueue().empty());
    QVERIFY(e.animation().moveAnimating);
    QVERIFY(!e.animation().moveIsMine);
    QCOMPARE(e.animation().moveFrom, 1);
}

void TestTick::discardedAnimationsDoNotReachNextSession()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    e.setUpReferee([](Referee &r) { r.stop(); }); // a bare partner move, without its throw

    // A partner move is under way when the session ends: its checker is hidden just now.
    e.restoreTurnState(TurnState::Waiting);
    e.handleRecord(Record { {}, "m24204", {} });
    runTicks(e, 6);
    const int id = e.topChecker(1);
    QVERIFY(!e.view().checker[id].visible);
    e.discardAnimations();
    QVERIFY(!e.animation().moveAnimating);
    QVERIFY(e.view().checker[id].visible);
    QVERIFY(!e.view().phantomDie.visible);

    e.startSession();
    runTicks(e, 30);
    QCOMPARE(e.checkerCount(1), 2); // the old move was not applied to the new position
    QCOMPARE(e.checkerCount(5), 0);

    // A resignation shakes the board and runs the end-of-game period when the session ends.
    e.setResignEnabled(true);
    e.resign();
    runTicks(e, 3);
    QVERIFY(e.animation().shaking);
    QVERIFY(e.animation().gameOverShowing);
    QVERIFY(e.view().tablePos != QPoint(1, 1));
    e.discardAnimations();
    QVERIFY(!e.animation().shaking);
    QVERIFY(!e.animation().gameOverShowing);
    QCOMPARE(e.view().tablePos, QPoint(1, 1));

    e.startSession();
    runTicks(e, 200);
    // No next game was set up in the middle of the opening throws, and nothing was scored.
    QCOMPARE(e.turnState(), TurnState::Throw);
    QVERIFY(e.firstThrowPhase());
    QCOMPARE(e.view().hintText, QStringLiteral("Хвърляй"));
    QCOMPARE(e.score().partnerWeekPoints, quint8(0));
    QVERIFY(boardFault(e).isEmpty());
}

QTEST_GUILESS_MAIN(TestTick)
#include "tst_tick.moc"
