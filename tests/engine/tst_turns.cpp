// Dice and turn flow: opening throws, throws, the doubles rules of the four games, the
// hand-over of a double, and the pointer handlers of the game window.
#include "enginechecks.h"
#include "enginepair.h"
#include "enginescript.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::testsupport;

class TestTurns : public QObject
{
    Q_OBJECT

private slots:
    void sessionStartShowsThrowOnBothCopies();
    void openingTieThrowsAgain();
    void openingWinPlaysTheOpeningDice();
    void throwStoresLargerDieLeft();
    void throwWithNothingPlayablePassesAtOnce();
    void tablaDoubleIsTwoPairsOfMoves();
    void gulbaraDoubleClimbsToSixSix();
    void gulbaraDoubleOfFirstTurnIsFourMoves();
    void chelebiHandOverIsFinishedByPartnerWhoThrows();
    void handedOverDoubleWithNothingPlayableThrows();
    void dieOpenedByOtherMoveIsAskedAgain();
    void stuckInTheMiddleOfDouble_data();
    void stuckInTheMiddleOfDouble();
    void tapaMovePinsLonePartnerChecker();
    void tablaMoveHitsLonePartnerChecker();
    void automaticChoiceOff();
    void dieClicks_data();
    void dieClicks();
    void boardPointer_data();
    void boardPointer();
    void checkerOnBarIsClickTarget();
    void clickBeforeTickDoesNotCutOwnMoveShort();
    void dieClickDuringOwnMoveBooksTheMovesDie_data();
    void dieClickDuringOwnMoveBooksTheMovesDie();
    void pointerOverDiceLiftsCarriedDie();
};

void TestTurns::sessionStartShowsThrowOnBothCopies()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    for (Engine *e : { &p.a, &p.b }) {
        QVERIFY(e->sessionActive());
        QCOMPARE(e->turnState(), TurnState::Throw);
        QVERIFY(e->firstThrowPhase());
        QCOMPARE(e->view().hintText, QStringLiteral("Хвърляй"));
        QCOMPARE(e->view().resignCaption, QStringLiteral("Отказвам се с марс"));
        // Both dice show a 6 on the local half: (344, 216) and (366, 216) at the default size.
        QCOMPARE(e->view().dieLeft.left, 344);
        QCOMPARE(e->view().dieRight.left, 366);
        QCOMPARE(e->view().dieLeft.top, 216);
        QCOMPARE(e->checkerCount(24), 2);
        QCOMPARE(e->checkerCount(6), 5);
    }
    QVERIFY(p.hostA.chatEnabled);
    QVERIFY(p.hostB.chatEnabled);
}

void TestTurns::openingTieThrowsAgain()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    setDice(p.a, { 5, 3 });
    setDice(p.b, { 4, 4 });
    p.a.clickLeftDie();
    QCOMPARE(p.a.turnState(), TurnState::Waiting);
    QCOMPARE(p.a.view().hintText, QStringLiteral("Почакай!"));
    p.b.clickRightDie();
    p.deliver();
    QVERIFY(
        p.tickUntil([&] { return !p.a.animation().diceRolling && !p.b.animation().diceRolling; }));
    p.tick(); // an event that waited for the landing is taken now

    // 8 against 8: both throw again, still in the opening phase.
    for (Engine *e : { &p.a, &p.b }) {
        QCOMPARE(e->turnState(), TurnState::Throw);
        QCOMPARE(e->view().hintText, QStringLiteral("Равни-хвърляй"));
        QVERIFY(e->firstThrowPhase());
        QVERIFY(!e->myFirstThrown());
        QVERIFY(!e->partnerFirstThrown());
    }

    setDice(p.a, { 6, 1 });
    setDice(p.b, { 2, 1 });
    p.a.clickLeftDie();
    p.b.clickLeftDie();
    QCOMPARE(p.hostA.commands(), QStringList({ "a", "f53", "f61" }));
    QCOMPARE(p.hostB.commands(), QStringList({ "a", "f44", "f21" }));
}

void TestTurns::openingWinPlaysTheOpeningDice()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    setDice(p.a, { 6, 1 });
    setDice(p.b, { 2, 1 });
    p.a.clickLeftDie();
    p.b.clickLeftDie();
    p.deliver();
    QVERIFY(p.tickUntil(
        [&] { return p.a.turnState() == TurnState::Play && !p.a.animation().diceRolling; }));

    QCOMPARE(p.a.view().hintText, QStringLiteral("Играй"));
    QVERIFY(!p.a.firstThrowPhase());
    QVERIFY(p.a.view().resignEnabled);
    QCOMPARE(p.a.view().readyColor, ReadyColor::Yellow);
    // With the automatic choice on, the larger die is on the pointer at once.
    QVERIFY(p.a.dice().dieAttached);
    QCOMPARE(p.a.dice().selectedValue, 6);
    QVERIFY(p.tickUntil([&] { return !p.b.animation().diceRolling && !p.b.firstThrowPhase(); }));
    QCOMPARE(p.b.turnState(), TurnState::Waiting);
    QCOMPARE(p.b.view().hintText, QStringLiteral("Той играе"));
    QVERIFY(p.b.view().resignEnabled);

    QVERIFY(p.playRow(p.a, 24)); // 24 -> 18 with the 6
    QVERIFY(p.a.dice().dieAttached); // the 1 follows on its own
    QCOMPARE(p.a.dice().selectedValue, 1);
    QVERIFY(p.playRow(p.a, 24)); // 24 -> 23 with the 1
    QCOMPARE(p.a.turnState(), TurnState::Waiting);
    QCOMPARE(p.a.view().hintText, QStringLiteral("Той играе"));
    // The opening dice were played: no second throw was made.
    QCOMPARE(p.hostA.commands(), QStringList({ "a", "f61", "m24186", "m24231", "y" }));

    QVERIFY(p.tickUntil([&] { return p.b.turnState() == TurnState::Throw; }));
    QCOMPARE(p.b.view().hintText, QStringLiteral("Хвърляй"));
    // The partner's checkers went from its local row 1 to rows 7 and 2.
    QCOMPARE(p.b.checkerCount(1), 0);
    QCOMPARE(p.b.checkerCount(7), 1);
    QCOMPARE(p.b.checkerCount(2), 1);
    QVERIFY(isPartners(p.b.topChecker(7)));
}

void TestTurns::throwStoresLargerDieLeft()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    setDice(e, { 2, 5 });
    e.clickRightDie();
    QCOMPARE(e.dice().leftValue, 5);
    QCOMPARE(e.dice().rightValue, 2);
    QVERIFY(!e.dice().isDouble);
    QCOMPARE(host.commands(), QStringList({ "n52" }));
    QCOMPARE(e.turnState(), TurnState::Play);
}

void TestTurns::throwWithNothingPlayablePassesAtOnce()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    // A checker on the bar and every entry point held by two partner checkers.
    place(e, { { MyBar, 1 }, { 6, 14 } },
        { { 19, 2 }, { 20, 2 }, { 21, 2 }, { 22, 2 }, { 23, 2 }, { 24, 2 }, { 12, 3 } });
    setDice(e, { 6, 5 });
    e.clickLeftDie();

    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(e.view().hintText, QStringLiteral("Геле-той играе!"));
    QVERIFY(e.readyForEvent());
    QVERIFY(!e.firstTurn());
    QVERIFY(!e.dice().leftPlayable);
    QVERIFY(!e.dice().rightPlayable);
    QVERIFY(e.animation().diceRolling); // the throw is still shown
    QCOMPARE(host.commands(), QStringList({ "n65", "y" }));
}

void TestTurns::tablaDoubleIsTwoPairsOfMoves()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    throwAndLand(e, 4, 4);
    QCOMPARE(e.turnState(), TurnState::Play);

    QVERIFY(playRow(e, 24));
    QVERIFY(playRow(e, 24));
    // After the first pair both dice are free again and the turn goes on.
    QCOMPARE(e.dice().movesPlayed, quint8(2));
    QVERIFY(!e.dice().leftUsed);
    QVERIFY(!e.dice().rightUsed);
    QVERIFY(e.dice().leftPlayable);
    QVERIFY(e.dice().rightPlayable);
    QCOMPARE(e.turnState(), TurnState::Play);
    QVERIFY(!host.commands().contains("y"));

    QVERIFY(playRow(e, 13));
    QCOMPARE(e.turnState(), TurnState::Play);
    QVERIFY(playRow(e, 13));
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(e.view().hintText, QStringLiteral("Той играе"));
    QCOMPARE(host.commands(), QStringList({ "n44", "m24204", "m24204", "m13094", "m13094", "y" }));
    QCOMPARE(e.checkerCount(20), 2);
    QCOMPARE(e.checkerCount(9), 2);
}

void TestTurns::gulbaraDoubleClimbsToSixSix()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Gulbara); // 15 on row 24, the partner's 15 on row 12
    e.setFirstTurn(false);
    throwAndLand(e, 3, 3);

    // 3-3 from 24, 4-4 on from 21, 5-5 and 6-6 from 24 again; none lands on row 12.
    const struct
    {
        int from;
        int value;
    } steps[] = { { 24, 3 }, { 21, 4 }, { 24, 5 }, { 24, 6 } };
    QStringList expected { "n33" };
    for (const auto &step : steps) {
        QCOMPARE(e.dice().leftValue, step.value);
        QCOMPARE(e.dice().rightValue, step.value);
        QCOMPARE(e.turnState(), TurnState::Play);
        for (int move = 0; move < 4; ++move) {
            QVERIFY2(playRow(e, step.from),
                qPrintable(QStringLiteral("move %1 of %2-%2").arg(move + 1).arg(step.value)));
            expected << QStringLiteral("m%1%2%3")
                            .arg(step.from, 2, 10, QLatin1Char('0'))
                            .arg(step.from - step.value, 2, 10, QLatin1Char('0'))
                            .arg(step.value);
        }
    }
    expected << "y";
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(host.commands(), expected);
    QCOMPARE(e.checkerCount(17), 4);
    QCOMPARE(e.checkerCount(19), 4);
    QCOMPARE(e.checkerCount(18), 4);
    QCOMPARE(e.checkerCount(24), 3);
}

void TestTurns::gulbaraDoubleOfFirstTurnIsFourMoves()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Gulbara);
    QVERIFY(e.firstTurn());
    throwAndLand(e, 3, 3);
    for (int move = 0; move < 4; ++move)
        QVERIFY(playRow(e, 24));
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QVERIFY(!e.firstTurn());
    QCOMPARE(host.commands(), QStringList({ "n33", "m24213", "m24213", "m24213", "m24213", "y" }));
}

// Chelebi, a's view: a can play 9 -> 5 twice with its 4-4 and is stuck then (24 -> 20 and
// 5 -> 1 are blocked). b has three checkers on its bar: it enters twice with 4s and cannot
// enter with a 5 (a holds b's entry point 20 with four checkers).
void TestTurns::chelebiHandOverIsFinishedByPartnerWhoThrows()
{
    EnginePair p;
    p.connect(QStringLiteral("Челеби"));
    p.place({ { 24, 11 }, { 9, 2 }, { 5, 2 } }, { { 1, 10 }, { 20, 2 }, { PartnerBar, 3 } });
    for (Engine *e : { &p.a, &p.b }) {
        e->restoreOpening(false);
        e->setFirstTurn(false);
    }
    p.b.restoreTurnState(TurnState::Waiting);
    setDice(p.a, { 4, 4 });
    p.a.clickLeftDie();
    p.deliver();
    QVERIFY(p.tickUntil([&] { return !p.a.animation().diceRolling; }));
    QVERIFY(p.playRow(p.a, 9));
    QVERIFY(p.playRow(p.a, 9));

    QCOMPARE(p.hostA.commands(), QStringList({ "a", "n44", "m09054", "m09054", "o41ynny" }));
    QCOMPARE(p.a.turnState(), TurnState::Waiting);
    QCOMPARE(p.a.view().hintText, QStringLiteral("Той довършва"));

    QVERIFY(p.tickUntil([&] { return p.b.turnState() == TurnState::FinishDouble; }));
    QCOMPARE(p.b.view().hintText, QStringLiteral("Доиграй чифта"));
    QCOMPARE(p.b.dice().leftValue, 4);
    QCOMPARE(p.b.dice().rightValue, 4);
    QCOMPARE(p.b.dice().movesPlayed, quint8(2));
    QVERIFY(p.b.dice().leftPlayable);
    QVERIFY(p.b.dice().rightPlayable);
    QCOMPARE(p.b.checkerCount(20), 4); // a's two moves arrived first

    QVERIFY(p.playRow(p.b, MyBar));
    QCOMPARE(p.b.turnState(), TurnState::FinishDouble);
    QVERIFY(p.playRow(p.b, MyBar));
    // The 4-4 is complete; the 5-5 that follows cannot enter. b throws instead of handing back.
    QCOMPARE(p.b.turnState(), TurnState::Throw);
    QCOMPARE(p.b.view().hintText, QStringLiteral("Хвърляй"));
    QCOMPARE(p.b.dice().leftValue, 5);
    QCOMPARE(p.hostB.commands(), QStringList({ "a", "m27214", "m27214" }));

    // a sees b's checkers enter on its row 4 and keeps waiting.
    QVERIFY(
        p.tickUntil([&] { return p.a.checkerCount(4) == 2 && !p.a.animation().moveAnimating; }));
    QCOMPARE(p.a.checkerCount(PartnerBar), 1);
    QCOMPARE(p.a.turnState(), TurnState::Waiting);
}

void TestTurns::handedOverDoubleWithNothingPlayableThrows()
{
    // As above, but a also holds b's entry point for a 4.
    EnginePair p;
    p.connect(QStringLiteral("Челеби"));
    p.place({ { 24, 11 }, { 9, 2 }, { 4, 2 } }, { { 1, 10 }, { 20, 2 }, { PartnerBar, 3 } });
    for (Engine *e : { &p.a, &p.b }) {
        e->restoreOpening(false);
        e->setFirstTurn(false);
    }
    p.b.restoreTurnState(TurnState::Waiting);
    setDice(p.a, { 4, 4 });
    p.a.clickLeftDie();
    p.deliver();
    QVERIFY(p.tickUntil([&] { return !p.a.animation().diceRolling; }));
    QVERIFY(p.playRow(p.a, 9));
    QVERIFY(p.playRow(p.a, 9));
    QCOMPARE(p.hostA.commands().last(), QStringLiteral("o41ynny"));

    QVERIFY(p.tickUntil([&] { return p.b.turnState() != TurnState::Waiting; }));
    QCOMPARE(p.b.turnState(), TurnState::Throw);
    QCOMPARE(p.b.view().hintText, QStringLiteral("Хвърляй"));
    QCOMPARE(p.hostB.commands(), QStringList({ "a" }));
    // It waits for a click on a die, which throws.
    setDice(p.b, { 2, 1 });
    p.b.clickLeftDie();
    QCOMPARE(p.hostB.commands().last(), QStringLiteral("n21"));
}

void TestTurns::dieOpenedByOtherMoveIsAskedAgain()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    // The 6 is blocked from 24 (two partner checkers on 18), but open from 23.
    place(e, { { 24, 15 } }, { { 18, 2 }, { 1, 13 } });
    throwAndLand(e, 6, 1);
    QVERIFY(!e.dice().leftPlayable);
    QVERIFY(e.dice().rightPlayable);
    QCOMPARE(e.dice().selectedValue, 1); // the automatic choice takes the playable die

    QVERIFY(playRow(e, 24));
    QVERIFY(e.dice().leftPlayable);
    QCOMPARE(e.turnState(), TurnState::Play);
    QVERIFY(e.dice().dieAttached);
    QCOMPARE(e.dice().selectedValue, 6);
    QVERIFY(playRow(e, 23));
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(host.commands(), QStringList({ "n61", "m24231", "m23176", "y" }));
}

void TestTurns::stuckInTheMiddleOfDouble_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("firstTurn");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Tabla passes") << int(GameMode::Tabla) << false << "y"
                                  << "Той играе";
    QTest::newRow("Tapa passes") << int(GameMode::Tapa) << false << "y"
                                 << "Той играе";
    QTest::newRow("Chelebi, first turn, passes") << int(GameMode::Chelebi) << true << "y"
                                                 << "Той играе";
    // One move played with the left die: the partner starts from no die used and the left
    // one selected, with no move played before it.
    QTest::newRow("Chelebi hands over") << int(GameMode::Chelebi) << false << "o40nnyn"
                                        << "Той довършва";
}

void TestTurns::stuckInTheMiddleOfDouble()
{
    QFETCH(int, mode);
    QFETCH(bool, firstTurn);
    QFETCH(QString, sent);
    QFETCH(QString, hint);
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode(mode));
    // 4-4: 24 -> 20 is the only move; 20 -> 16 is blocked and nothing may bear off.
    place(e, { { 24, 1 }, { 3, 14 } }, { { 16, 2 }, { 1, 13 } });
    e.setFirstTurn(firstTurn);
    throwAndLand(e, 4, 4);
    QVERIFY(playRow(e, 24));
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(e.view().hintText, hint);
    QCOMPARE(host.commands(), QStringList({ "n44", "m24204", sent }));
    QVERIFY(!e.firstTurn());
}

void TestTurns::tapaMovePinsLonePartnerChecker()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tapa);
    place(e, { { 24, 15 } }, { { 20, 1 }, { 1, 14 } });
    throwAndLand(e, 4, 1);
    QVERIFY(playRow(e, 24)); // onto the lone partner checker on 20
    QCOMPARE(e.checkerCount(20), 2);
    QVERIFY(isPartners(e.board()[20].slot(1)));
    QVERIFY(isMine(e.topChecker(20)));
    QCOMPARE(e.checkerCount(PartnerBar), 0);
    QVERIFY(boardFault(e).isEmpty());
}

void TestTurns::tablaMoveHitsLonePartnerChecker()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.place({ { 24, 15 } }, { { 20, 1 }, { 1, 14 } });
    for (Engine *e : { &p.a, &p.b })
        e->restoreOpening(false);
    p.b.restoreTurnState(TurnState::Waiting);
    setDice(p.a, { 4, 1 });
    p.a.clickLeftDie();
    p.deliver();
    QVERIFY(p.tickUntil([&] { return !p.a.animation().diceRolling; }));
    QVERIFY(p.playRow(p.a, 24));
    QCOMPARE(p.a.checkerCount(20), 1);
    QVERIFY(isMine(p.a.topChecker(20)));
    QCOMPARE(p.a.checkerCount(PartnerBar), 1);
    // On the partner's copy its checker went to its own bar.
    QVERIFY(p.tickUntil(
        [&] { return p.b.checkerCount(MyBar) == 1 && !p.b.animation().moveAnimating; }));
    QCOMPARE(p.b.checkerCount(5), 1);
    QVERIFY(isPartners(p.b.topChecker(5)));
    QVERIFY(boardFault(p.a).isEmpty());
    QVERIFY(boardFault(p.b).isEmpty());
}

void TestTurns::automaticChoiceOff()
{
    RecordingHost host;
    Engine e(&host);
    e.drawBoard();
    e.setAutoAttach(false);
    QVERIFY(!e.dice().autoSelect);
    e.setAutoAttach(true);
    QVERIFY(e.dice().autoSelect); // the session start reads the check box
    e.setAutoAttachChecked(false);
    e.startSession();
    QVERIFY(!e.dice().autoSelect);
    e.restoreOpening(false);
    throwAndLand(e, 5, 3);
    QCOMPARE(e.turnState(), TurnState::Play);
    QVERIFY(!e.dice().dieAttached);
    e.clickRightDie();
    QVERIFY(e.dice().dieAttached);
    QCOMPARE(e.dice().selectedValue, 3);
    QVERIFY(playRow(e, 24));
    QVERIFY(!e.dice().dieAttached); // nothing follows on its own
    QVERIFY(e.dice().leftPlayable);
}

void TestTurns::dieClicks_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("throws");
    QTest::newRow("waiting, left die") << int(TurnState::Waiting) << true << false;
    QTest::newRow("waiting, right die") << int(TurnState::Waiting) << false << false;
    QTest::newRow("throw, left die") << int(TurnState::Throw) << true << true;
    QTest::newRow("throw, right die") << int(TurnState::Throw) << false << true;
    QTest::newRow("won") << int(TurnState::Won) << true << false;
    QTest::newRow("lost") << int(TurnState::Lost) << false << false;
}

void TestTurns::dieClicks()
{
    QFETCH(int, state);
    QFETCH(bool, left);
    QFETCH(bool, throws);
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    e.restoreTurnState(TurnState(state));
    setDice(e, { 3, 2 });
    left ? e.clickLeftDie() : e.clickRightDie();
    QCOMPARE(e.animation().diceRolling, throws);
    QCOMPARE(host.commands(), throws ? QStringList({ "n32" }) : QStringList());
    QVERIFY(!e.dice().dieAttached);
}

void TestTurns::boardPointer_data()
{
    QTest::addColumn<bool>("attach");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("cursor");
    // Default size: row 13 spans x 442..477 at the top, row 8 x 294..329 at the bottom.
    QTest::newRow("no die over a movable row") << false << 450 << 50 << 13 << int(Cursor::Default);
    QTest::newRow("die over a movable row") << true << 450 << 50 << 13 << int(Cursor::Hand);
    QTest::newRow("die over a blocked row") << true << 300 << 400 << 8 << int(Cursor::SizeAll);
    QTest::newRow("die over the frame") << true << 5 << 5 << 0 << int(Cursor::SizeAll);
    QTest::newRow("die over the gap between points")
        << true << 48 << 400 << 0 << int(Cursor::SizeAll);
    QTest::newRow("die over the middle") << true << 240 << 225 << 0 << int(Cursor::SizeAll);
}

void TestTurns::boardPointer()
{
    QFETCH(bool, attach);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, row);
    QFETCH(int, cursor);
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    // 5-5: 13 -> 8 lands on the own point; 8 -> 3 is blocked by two partner checkers.
    place(e, { { 13, 5 }, { 8, 10 } }, { { 3, 2 }, { 19, 13 } });
    throwAndLand(e, 5, 5);
    if (!attach)
        e.hidePhantomDie();
    QCOMPARE(e.dice().dieAttached, attach);

    e.movePointerOnBoard(x, y);
    QCOMPARE(e.pointer().pointerX, x);
    QCOMPARE(e.pointer().pointerY, y);
    QCOMPARE(e.pointer().rowUnderPointer, row);
    QCOMPARE(int(e.view().boardCursor), cursor);
    if (attach) {
        QCOMPARE(e.view().phantomDie.left, x - 10);
        QCOMPARE(e.view().phantomDie.top, y - 26);
    }

    // A click starts a move only where the cursor is the hand.
    e.clickBoard();
    QCOMPARE(e.pointer().clickedRow, row);
    QCOMPARE(e.animation().moveAnimating, Cursor(cursor) == Cursor::Hand);
    if (Cursor(cursor) == Cursor::Hand) {
        QVERIFY(!e.dice().dieAttached);
        QVERIFY(!e.view().phantomDie.visible);
        QCOMPARE(e.animation().moveFrom, 13);
        QCOMPARE(e.animation().moveTo, 8);
        QCOMPARE(host.commands().last(), QStringLiteral("m13085"));
    }
}

void TestTurns::checkerOnBarIsClickTarget()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    place(e, { { MyBar, 1 }, { 6, 14 } }, { { 1, 15 } });
    throwAndLand(e, 3, 2);
    QVERIFY(e.dice().dieAttached);
    QCOMPARE(e.dice().selectedValue, 3);
    const int id = e.topChecker(MyBar);
    const ImageState &image = e.view().checker[id];

    e.movePointerOnChecker(id, 5, 7);
    QCOMPARE(e.pointer().rowUnderPointer, MyBar);
    QCOMPARE(e.view().checker[id].cursor, Cursor::Hand);
    QCOMPARE(e.view().phantomDie.left, image.left + 5 - 10);
    QCOMPARE(e.view().phantomDie.top, image.top + 7 - 26);

    // A checker of row 6 cannot move while one is on the bar.
    const int other = e.topChecker(6);
    e.movePointerOnChecker(other, 1, 1);
    QCOMPARE(e.view().checker[other].cursor, Cursor::SizeAll);
    e.clickBoard();
    QVERIFY(!e.animation().moveAnimating);

    e.movePointerOnChecker(id, 5, 7);
    e.clickBoard();
    QVERIFY(e.animation().moveAnimating);
    QCOMPARE(e.animation().moveFrom, MyBar);
    QCOMPARE(e.animation().moveTo, 22);
    QCOMPARE(host.commands().last(), QStringLiteral("m27223"));
}

// Regression: a die attached by a click during the own move and a click on the board before
// the next tick started a second move over the first, which was already sent.
void TestTurns::clickBeforeTickDoesNotCutOwnMoveShort()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    throwAndLand(e, 6, 5);
    e.setRowUnderPointer(24);
    e.clickBoard();
    runTicks(e, 3);
    e.clickRightDie();
    QVERIFY(e.dice().dieAttached);
    e.setRowUnderPointer(13);
    e.clickBoard();
    QCOMPARE(e.animation().moveFrom, 24);
    QCOMPARE(host.commands(), QStringList({ "n65", "m24186" }));
    runTicks(e, 18);
    QCOMPARE(e.topChecker(18), 2);
    QVERIFY(!e.animation().moveAnimating);
    QVERIFY(e.dice().dieAttached); // the 5 is offered again once the move is booked
}

// Regression: a click on a die while the own move was still shown booked the clicked die
// for that move. With 5-2, 13 -> 8 played with the 5 and a click on the 2 during the move,
// the 5 was booked as unused and played again: "m13085" twice, the 2 never. The move books
// the die it started with; the click only chooses the die of the next move, when that die is
// still playable after the booking.
void TestTurns::dieClickDuringOwnMoveBooksTheMovesDie_data()
{
    QTest::addColumn<bool>("autoSelect");
    QTest::addColumn<bool>("clickLeft");
    QTest::newRow("click on the other die, automatic choice on") << true << false;
    QTest::newRow("click on the other die, automatic choice off") << false << false;
    QTest::newRow("click on the moving die, automatic choice on") << true << true;
}

void TestTurns::dieClickDuringOwnMoveBooksTheMovesDie()
{
    QFETCH(bool, autoSelect);
    QFETCH(bool, clickLeft);
    RecordingHost host;
    Engine e(&host);
    e.setAutoAttachChecked(autoSelect);
    startPlaying(e, GameMode::Tabla);
    throwAndLand(e, 5, 2);
    if (!autoSelect)
        e.clickLeftDie();
    QVERIFY(e.dice().dieAttached);
    QCOMPARE(e.dice().selectedValue, 5);
    e.setRowUnderPointer(13);
    e.clickBoard(); // 13 -> 8 with the 5
    QVERIFY(e.animation().moveAnimating);
    runTicks(e, 4);
    clickLeft ? e.clickLeftDie() : e.clickRightDie();
    runTicks(e, 17);
    QVERIFY(!e.animation().moveAnimating);

    // The 2 is on the pointer for the next move.
    const bool attached = e.dice().dieAttached;
    const int selected = e.dice().selectedValue;
    QVERIFY(playRow(e, 13));
    QCOMPARE(host.commands(), QStringList({ "n52", "m13085", "m13112", "y" }));
    QVERIFY(attached);
    QCOMPARE(selected, 2);
    QCOMPARE(e.checkerCount(13), 3);
    QCOMPARE(e.checkerCount(11), 1);
    QCOMPARE(e.checkerCount(8), 4);
    QCOMPARE(e.turnState(), TurnState::Waiting);
}

void TestTurns::pointerOverDiceLiftsCarriedDie()
{
    RecordingHost host;
    Engine e(&host);
    startPlaying(e, GameMode::Tabla);
    e.movePointerOnDie(Engine::DieImage::Left);
    QCOMPARE(e.view().dieLeft.cursor, Cursor::Hand); // time to throw

    throwAndLand(e, 5, 2);
    QVERIFY(e.dice().dieAttached);
    e.movePointerOnDie(Engine::DieImage::Right);
    QCOMPARE(e.view().dieRight.cursor, Cursor::Hand);
    QCOMPARE(e.view().phantomDie.left, e.view().dieRight.left);
    QCOMPARE(e.view().phantomDie.top, e.view().dieRight.top - 25);

    const int top = e.view().phantomDie.top;
    e.movePointerOnDie(Engine::DieImage::Phantom);
    e.movePointerOnDie(Engine::DieImage::Phantom);
    QCOMPARE(e.view().phantomDie.top, top - 50);

    e.restoreTurnState(TurnState::Waiting);
    e.movePointerOnDie(Engine::DieImage::Left);
    QCOMPARE(e.view().dieLeft.cursor, Cursor::Default);
}

QTEST_GUILESS_MAIN(TestTurns)
#include "tst_turns.moc"
