// A copy that is not animated (the computer partner's): its throws land and its moves are
// done at once, the partner's queued records are all taken on the next turn of the event
// loop (one tick() of its host), no picture is painted, and the link's work waits for that
// turn, never for a tick of an animation.
#include "boardfixture.h"
#include "enginechecks.h"
#include "enginescript.h"
#include "protocol/records.h"
#include "recordinghost.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::testsupport;

class TestUnanimated : public QObject
{
    Q_OBJECT

private slots:
    void ownTurnIsPlayedAtOnce();
    void queuedRecordsAreTakenOnOneTurn();
    void gameEndsOnTheNextTurn();
    void linkWorkWaitsForTheNextTurn();
};

namespace {

void startUnanimated(Engine &e)
{
    e.setAnimated(false);
    startPlaying(e, GameMode::Tabla);
}

} // namespace

void TestUnanimated::ownTurnIsPlayedAtOnce()
{
    RecordingHost host;
    Engine e(&host);
    startUnanimated(e);
    setDice(e, { 6, 5 });
    e.throwIfDue();
    // Landed: the dice are playable at once and nothing is left to animate.
    QVERIFY(!animating(e));
    QCOMPARE(e.turnState(), TurnState::Play);
    QVERIFY(e.dice().leftPlayable && e.dice().rightPlayable);
    QVERIFY(e.view().dieLeft.picture.isNull()); // nobody sees it: nothing is painted

    QVERIFY(e.play(model::Move { 24, 18, 6 }));
    QVERIFY(!e.animation().moveAnimating);
    QCOMPARE(e.dice().movesPlayed, quint8(1));
    QVERIFY(e.dice().leftUsed);
    QCOMPARE(e.checkerCount(18), 1); // the picture followed at once too
    QVERIFY2(boardFault(e).isEmpty(), qPrintable(boardFault(e)));

    QVERIFY(e.play(model::Move { 13, 8, 5 }));
    // The turn passed with the move: the records are those of an animated copy, in order.
    QCOMPARE(host.commands(), QStringList({ "n65", "m24186", "m13085", "y" }));
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(e.view().hintText, QStringLiteral("Той играе"));
    QVERIFY(!e.animation().hintBlinking);
    // Nothing was left for later: no turn of the event loop was asked for.
    QVERIFY(!host.timer);
}

void TestUnanimated::queuedRecordsAreTakenOnOneTurn()
{
    RecordingHost host;
    Engine e(&host);
    startUnanimated(e);
    e.setUpReferee([](Referee &r) { r.stop(); }); // a scripted partner
    e.restoreTurnState(TurnState::Waiting);
    const model::Position before = e.position();
    for (const Record &record :
        { protocol::throwRecord(false, 5, 3), protocol::moveRecord(13, 8, 5),
            protocol::moveRecord(24, 21, 3), protocol::turnPassedRecord() })
        e.handleRecord(record);
    // Queued, with the next turn of the event loop asked for.
    QCOMPARE(e.eventQueue().size(), size_t(4));
    QCOMPARE(e.position(), before);
    QVERIFY(host.timer);

    e.tick();
    QVERIFY(e.eventQueue().empty());
    model::Position moved = before;
    QVERIFY(moved.applyPartnerMove(13, 8));
    QVERIFY(moved.applyPartnerMove(24, 21));
    QCOMPARE(e.position(), moved);
    QVERIFY2(boardFault(e).isEmpty(), qPrintable(boardFault(e)));
    QCOMPARE(e.turnState(), TurnState::Throw);
    QCOMPARE(e.view().hintText, QStringLiteral("Хвърляй"));
    QVERIFY(!host.timer); // nothing more to do
}

void TestUnanimated::gameEndsOnTheNextTurn()
{
    RecordingHost host;
    Engine e(&host);
    startUnanimated(e);
    place(e, { { 2, 1 }, { MyTray, 14 } }, { { 13, 15 } });
    e.restoreTurnState(TurnState::Throw);
    setDice(e, { 4, 3 });
    e.throwIfDue();
    QVERIFY(e.play(model::Move { 2, MyTray, 4 }));
    // Won with the move; the end-of-game period lasts until the next turn of the event loop,
    // which shows the result, and the one after it sets up the next game.
    QCOMPARE(e.turnState(), TurnState::Won);
    QVERIFY(e.animation().gameOverShowing);
    QVERIFY(host.timer);
    e.tick();
    QVERIFY(e.animation().gameOverShowing);
    QCOMPARE(e.view().hintText, QStringLiteral("Аз победих!"));
    e.tick();
    QVERIFY(!e.animation().gameOverShowing);
    QCOMPARE(e.score().myWeekPoints, quint8(2)); // a mars: the partner bore off nothing
    QCOMPARE(e.position(), model::Position::start(GameMode::Tabla));
    QCOMPARE(host.commands().last(), QStringLiteral("s"));
    QCOMPARE(e.turnState(), TurnState::Throw);
    QVERIFY(!host.timer);
}

void TestUnanimated::linkWorkWaitsForTheNextTurn()
{
    RecordingHost host;
    Engine e(&host);
    startUnanimated(e);
    e.requestCloseExtraIncoming();
    e.requestSessionEnd();
    QCOMPARE(host.closedIncoming, 0);
    QCOMPARE(host.sessionEnds, 0);
    QVERIFY(host.timer);
    e.tick();
    QCOMPARE(host.closedIncoming, 1);
    QCOMPARE(host.sessionEnds, 1);
    QVERIFY(!host.timer);
}

QTEST_GUILESS_MAIN(TestUnanimated)
#include "tst_unanimated.moc"
