// Dice and turn flow: opening throws, throws, the doubles rules of the four games, the
// hand-over of a double, and the pointer handlers of the game window.
#include "wired_engines.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::scripted;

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
    Pair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    for (Engine *e : { &p.a, &p.b }) {
        QVERIFY(e->SessionActive);
        QCOMPARE(e->TurnState, tsThrow);
        QVERIFY(e->FirstThrowPhase);
        QCOMPARE(e->View.HintText, QStringLiteral("Хвърляй"));
        QCOMPARE(e->View.ResignCaption, QStringLiteral("Отказвам се с марс"));
        // Both dice show a 6 on the local half: (344, 216) and (366, 216) at the default size.
        QCOMPARE(e->View.DieLeft.Left, 344);
        QCOMPARE(e->View.DieRight.Left, 366);
        QCOMPARE(e->View.DieLeft.Top, 216);
        QCOMPARE(e->CheckerCount(24), 2);
        QCOMPARE(e->CheckerCount(6), 5);
    }
    QVERIFY(p.ha.chatEnabled);
    QVERIFY(p.hb.chatEnabled);
}

void TestTurns::openingTieThrowsAgain()
{
    Pair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    SetDice(p.a, { 5, 3 });
    SetDice(p.b, { 4, 4 });
    p.a.DieLeftClick();
    QCOMPARE(p.a.TurnState, tsWaiting);
    QCOMPARE(p.a.View.HintText, QStringLiteral("Почакай!"));
    p.b.DieRightClick();
    p.flush();
    QVERIFY(p.tickUntil([&] { return !p.a.DiceRolling && !p.b.DiceRolling; }));
    p.tick(); // an event that waited for the landing is taken now

    // 8 against 8: both throw again, still in the opening phase.
    for (Engine *e : { &p.a, &p.b }) {
        QCOMPARE(e->TurnState, tsThrow);
        QCOMPARE(e->View.HintText, QStringLiteral("Равни-хвърляй"));
        QVERIFY(e->FirstThrowPhase);
        QVERIFY(!e->MyFirstThrown);
        QVERIFY(!e->PartnerFirstThrown);
    }

    SetDice(p.a, { 6, 1 });
    SetDice(p.b, { 2, 1 });
    p.a.DieLeftClick();
    p.b.DieLeftClick();
    QCOMPARE(p.ha.commands(), QStringList({ "a", "f53", "f61" }));
    QCOMPARE(p.hb.commands(), QStringList({ "a", "f44", "f21" }));
}

void TestTurns::openingWinPlaysTheOpeningDice()
{
    Pair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    SetDice(p.a, { 6, 1 });
    SetDice(p.b, { 2, 1 });
    p.a.DieLeftClick();
    p.b.DieLeftClick();
    p.flush();
    QVERIFY(p.tickUntil([&] { return p.a.TurnState == tsPlay && !p.a.DiceRolling; }));

    QCOMPARE(p.a.View.HintText, QStringLiteral("Играй"));
    QVERIFY(!p.a.FirstThrowPhase);
    QVERIFY(p.a.View.ResignEnabled);
    QCOMPARE(p.a.View.ReadyColor, rcYellow);
    // With the automatic choice on, the larger die is on the pointer at once.
    QVERIFY(p.a.DieAttached);
    QCOMPARE(p.a.SelectedValue, 6);
    QVERIFY(p.tickUntil([&] { return !p.b.DiceRolling && !p.b.FirstThrowPhase; }));
    QCOMPARE(p.b.TurnState, tsWaiting);
    QCOMPARE(p.b.View.HintText, QStringLiteral("Той играе"));
    QVERIFY(p.b.View.ResignEnabled);

    QVERIFY(PlayRow(p, p.a, 24)); // 24 -> 18 with the 6
    QVERIFY(p.a.DieAttached); // the 1 follows on its own
    QCOMPARE(p.a.SelectedValue, 1);
    QVERIFY(PlayRow(p, p.a, 24)); // 24 -> 23 with the 1
    QCOMPARE(p.a.TurnState, tsWaiting);
    QCOMPARE(p.a.View.HintText, QStringLiteral("Той играе"));
    // The opening dice were played: no second throw was made.
    QCOMPARE(p.ha.commands(), QStringList({ "a", "f61", "m24186", "m24231", "y" }));

    QVERIFY(p.tickUntil([&] { return p.b.TurnState == tsThrow; }));
    QCOMPARE(p.b.View.HintText, QStringLiteral("Хвърляй"));
    // The partner's checkers went from its local row 1 to rows 7 and 2.
    QCOMPARE(p.b.CheckerCount(1), 0);
    QCOMPARE(p.b.CheckerCount(7), 1);
    QCOMPARE(p.b.CheckerCount(2), 1);
    QVERIFY(IsPartners(p.b.TopChecker(7)));
}

void TestTurns::throwStoresLargerDieLeft()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    SetDice(e, { 2, 5 });
    e.DieRightClick();
    QCOMPARE(e.LeftValue, 5);
    QCOMPARE(e.RightValue, 2);
    QVERIFY(!e.IsDouble);
    QCOMPARE(host.commands(), QStringList({ "n52" }));
    QCOMPARE(e.TurnState, tsPlay);
}

void TestTurns::throwWithNothingPlayablePassesAtOnce()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    // A checker on the bar and every entry point held by two partner checkers.
    Place(e, { { MyBar, 1 }, { 6, 14 } },
        { { 19, 2 }, { 20, 2 }, { 21, 2 }, { 22, 2 }, { 23, 2 }, { 24, 2 }, { 12, 3 } });
    SetDice(e, { 6, 5 });
    e.DieLeftClick();

    QCOMPARE(e.TurnState, tsWaiting);
    QCOMPARE(e.View.HintText, QStringLiteral("Геле-той играе!"));
    QVERIFY(e.ReadyForEvent);
    QVERIFY(!e.FirstTurn);
    QVERIFY(!e.LeftPlayable);
    QVERIFY(!e.RightPlayable);
    QVERIFY(e.DiceRolling); // the throw is still shown
    QCOMPARE(host.commands(), QStringList({ "n65", "y" }));
}

void TestTurns::tablaDoubleIsTwoPairsOfMoves()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    ThrowAndLand(e, 4, 4);
    QCOMPARE(e.TurnState, tsPlay);

    QVERIFY(PlayRow(e, 24));
    QVERIFY(PlayRow(e, 24));
    // After the first pair both dice are free again and the turn goes on.
    QCOMPARE(e.MovesPlayed, quint8(2));
    QVERIFY(!e.LeftUsed);
    QVERIFY(!e.RightUsed);
    QVERIFY(e.LeftPlayable);
    QVERIFY(e.RightPlayable);
    QCOMPARE(e.TurnState, tsPlay);
    QVERIFY(!host.commands().contains("y"));

    QVERIFY(PlayRow(e, 13));
    QCOMPARE(e.TurnState, tsPlay);
    QVERIFY(PlayRow(e, 13));
    QCOMPARE(e.TurnState, tsWaiting);
    QCOMPARE(e.View.HintText, QStringLiteral("Той играе"));
    QCOMPARE(host.commands(), QStringList({ "n44", "m24204", "m24204", "m13094", "m13094", "y" }));
    QCOMPARE(e.CheckerCount(20), 2);
    QCOMPARE(e.CheckerCount(9), 2);
}

void TestTurns::gulbaraDoubleClimbsToSixSix()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmGulbara); // 15 on row 24, the partner's 15 on row 12
    e.FirstTurn = false;
    ThrowAndLand(e, 3, 3);

    // 3-3 from 24, 4-4 on from 21, 5-5 and 6-6 from 24 again; none lands on row 12.
    const struct
    {
        int from;
        int value;
    } steps[] = { { 24, 3 }, { 21, 4 }, { 24, 5 }, { 24, 6 } };
    QStringList expected { "n33" };
    for (const auto &step : steps) {
        QCOMPARE(e.LeftValue, step.value);
        QCOMPARE(e.RightValue, step.value);
        QCOMPARE(e.TurnState, tsPlay);
        for (int move = 0; move < 4; ++move) {
            QVERIFY2(PlayRow(e, step.from),
                qPrintable(QStringLiteral("move %1 of %2-%2").arg(move + 1).arg(step.value)));
            expected << QStringLiteral("m%1%2%3")
                            .arg(step.from, 2, 10, QLatin1Char('0'))
                            .arg(step.from - step.value, 2, 10, QLatin1Char('0'))
                            .arg(step.value);
        }
    }
    expected << "y";
    QCOMPARE(e.TurnState, tsWaiting);
    QCOMPARE(host.commands(), expected);
    QCOMPARE(e.CheckerCount(17), 4);
    QCOMPARE(e.CheckerCount(19), 4);
    QCOMPARE(e.CheckerCount(18), 4);
    QCOMPARE(e.CheckerCount(24), 3);
}

void TestTurns::gulbaraDoubleOfFirstTurnIsFourMoves()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmGulbara);
    QVERIFY(e.FirstTurn);
    ThrowAndLand(e, 3, 3);
    for (int move = 0; move < 4; ++move)
        QVERIFY(PlayRow(e, 24));
    QCOMPARE(e.TurnState, tsWaiting);
    QVERIFY(!e.FirstTurn);
    QCOMPARE(host.commands(), QStringList({ "n33", "m24213", "m24213", "m24213", "m24213", "y" }));
}

// Chelebi, a's view: a can play 9 -> 5 twice with its 4-4 and is stuck then (24 -> 20 and
// 5 -> 1 are blocked). b has three checkers on its bar: it enters twice with 4s and cannot
// enter with a 5 (a holds b's entry point 20 with four checkers).
void TestTurns::chelebiHandOverIsFinishedByPartnerWhoThrows()
{
    Pair p;
    p.connect(QStringLiteral("Челеби"));
    p.place({ { 24, 11 }, { 9, 2 }, { 5, 2 } }, { { 1, 10 }, { 20, 2 }, { PartnerBar, 3 } });
    for (Engine *e : { &p.a, &p.b }) {
        e->FirstThrowPhase = false;
        e->FirstTurn = false;
    }
    p.b.TurnState = tsWaiting;
    SetDice(p.a, { 4, 4 });
    p.a.DieLeftClick();
    p.flush();
    QVERIFY(p.tickUntil([&] { return !p.a.DiceRolling; }));
    QVERIFY(PlayRow(p, p.a, 9));
    QVERIFY(PlayRow(p, p.a, 9));

    QCOMPARE(p.ha.commands(), QStringList({ "a", "n44", "m09054", "m09054", "o41ynny" }));
    QCOMPARE(p.a.TurnState, tsWaiting);
    QCOMPARE(p.a.View.HintText, QStringLiteral("Той довършва"));

    QVERIFY(p.tickUntil([&] { return p.b.TurnState == tsFinishDouble; }));
    QCOMPARE(p.b.View.HintText, QStringLiteral("Доиграй чифта"));
    QCOMPARE(p.b.LeftValue, 4);
    QCOMPARE(p.b.RightValue, 4);
    QCOMPARE(p.b.MovesPlayed, quint8(2));
    QVERIFY(p.b.LeftPlayable);
    QVERIFY(p.b.RightPlayable);
    QCOMPARE(p.b.CheckerCount(20), 4); // a's two moves arrived first

    QVERIFY(PlayRow(p, p.b, MyBar));
    QCOMPARE(p.b.TurnState, tsFinishDouble);
    QVERIFY(PlayRow(p, p.b, MyBar));
    // The 4-4 is complete; the 5-5 that follows cannot enter. b throws instead of handing back.
    QCOMPARE(p.b.TurnState, tsThrow);
    QCOMPARE(p.b.View.HintText, QStringLiteral("Хвърляй"));
    QCOMPARE(p.b.LeftValue, 5);
    QCOMPARE(p.hb.commands(), QStringList({ "a", "m27214", "m27214" }));

    // a sees b's checkers enter on its row 4 and keeps waiting.
    QVERIFY(p.tickUntil([&] { return p.a.CheckerCount(4) == 2 && !p.a.MoveAnimating; }));
    QCOMPARE(p.a.CheckerCount(PartnerBar), 1);
    QCOMPARE(p.a.TurnState, tsWaiting);
}

void TestTurns::handedOverDoubleWithNothingPlayableThrows()
{
    // As above, but a also holds b's entry point for a 4.
    Pair p;
    p.connect(QStringLiteral("Челеби"));
    p.place({ { 24, 11 }, { 9, 2 }, { 4, 2 } }, { { 1, 10 }, { 20, 2 }, { PartnerBar, 3 } });
    for (Engine *e : { &p.a, &p.b }) {
        e->FirstThrowPhase = false;
        e->FirstTurn = false;
    }
    p.b.TurnState = tsWaiting;
    SetDice(p.a, { 4, 4 });
    p.a.DieLeftClick();
    p.flush();
    QVERIFY(p.tickUntil([&] { return !p.a.DiceRolling; }));
    QVERIFY(PlayRow(p, p.a, 9));
    QVERIFY(PlayRow(p, p.a, 9));
    QCOMPARE(p.ha.commands().last(), QStringLiteral("o41ynny"));

    QVERIFY(p.tickUntil([&] { return p.b.TurnState != tsWaiting; }));
    QCOMPARE(p.b.TurnState, tsThrow);
    QCOMPARE(p.b.View.HintText, QStringLiteral("Хвърляй"));
    QCOMPARE(p.hb.commands(), QStringList({ "a" }));
    // It waits for a click on a die, which throws.
    SetDice(p.b, { 2, 1 });
    p.b.DieLeftClick();
    QCOMPARE(p.hb.commands().last(), QStringLiteral("n21"));
}

void TestTurns::dieOpenedByOtherMoveIsAskedAgain()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    // The 6 is blocked from 24 (two partner checkers on 18), but open from 23.
    Place(e, { { 24, 15 } }, { { 18, 2 }, { 1, 13 } });
    ThrowAndLand(e, 6, 1);
    QVERIFY(!e.LeftPlayable);
    QVERIFY(e.RightPlayable);
    QCOMPARE(e.SelectedValue, 1); // the automatic choice takes the playable die

    QVERIFY(PlayRow(e, 24));
    QVERIFY(e.LeftPlayable);
    QCOMPARE(e.TurnState, tsPlay);
    QVERIFY(e.DieAttached);
    QCOMPARE(e.SelectedValue, 6);
    QVERIFY(PlayRow(e, 23));
    QCOMPARE(e.TurnState, tsWaiting);
    QCOMPARE(host.commands(), QStringList({ "n61", "m24231", "m23176", "y" }));
}

void TestTurns::stuckInTheMiddleOfDouble_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("firstTurn");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Tabla passes") << int(gmTabla) << false << "y"
                                  << "Той играе";
    QTest::newRow("Tapa passes") << int(gmTapa) << false << "y"
                                 << "Той играе";
    QTest::newRow("Chelebi, first turn, passes") << int(gmChelebi) << true << "y"
                                                 << "Той играе";
    // One move played with the left die: the partner starts from no die used and the left
    // one selected, with no move played before it.
    QTest::newRow("Chelebi hands over") << int(gmChelebi) << false << "o40nnyn"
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
    StartPlaying(e, TGameMode(mode));
    // 4-4: 24 -> 20 is the only move; 20 -> 16 is blocked and nothing may bear off.
    Place(e, { { 24, 1 }, { 3, 14 } }, { { 16, 2 }, { 1, 13 } });
    e.FirstTurn = firstTurn;
    ThrowAndLand(e, 4, 4);
    QVERIFY(PlayRow(e, 24));
    QCOMPARE(e.TurnState, tsWaiting);
    QCOMPARE(e.View.HintText, hint);
    QCOMPARE(host.commands(), QStringList({ "n44", "m24204", sent }));
    QVERIFY(!e.FirstTurn);
}

void TestTurns::tapaMovePinsLonePartnerChecker()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTapa);
    Place(e, { { 24, 15 } }, { { 20, 1 }, { 1, 14 } });
    ThrowAndLand(e, 4, 1);
    QVERIFY(PlayRow(e, 24)); // onto the lone partner checker on 20
    QCOMPARE(e.CheckerCount(20), 2);
    QVERIFY(IsPartners(e.Board[20].slot(1)));
    QVERIFY(IsMine(e.TopChecker(20)));
    QCOMPARE(e.CheckerCount(PartnerBar), 0);
    QVERIFY(e.CheckBoardInvariants().isEmpty());
}

void TestTurns::tablaMoveHitsLonePartnerChecker()
{
    Pair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.place({ { 24, 15 } }, { { 20, 1 }, { 1, 14 } });
    for (Engine *e : { &p.a, &p.b })
        e->FirstThrowPhase = false;
    p.b.TurnState = tsWaiting;
    SetDice(p.a, { 4, 1 });
    p.a.DieLeftClick();
    p.flush();
    QVERIFY(p.tickUntil([&] { return !p.a.DiceRolling; }));
    QVERIFY(PlayRow(p, p.a, 24));
    QCOMPARE(p.a.CheckerCount(20), 1);
    QVERIFY(IsMine(p.a.TopChecker(20)));
    QCOMPARE(p.a.CheckerCount(PartnerBar), 1);
    // On the partner's copy its checker went to its own bar.
    QVERIFY(p.tickUntil([&] { return p.b.CheckerCount(MyBar) == 1 && !p.b.MoveAnimating; }));
    QCOMPARE(p.b.CheckerCount(5), 1);
    QVERIFY(IsPartners(p.b.TopChecker(5)));
    QVERIFY(p.a.CheckBoardInvariants().isEmpty());
    QVERIFY(p.b.CheckBoardInvariants().isEmpty());
}

void TestTurns::automaticChoiceOff()
{
    RecordingHost host;
    Engine e(&host);
    e.DrawBoard();
    e.AutoAttachClick(false);
    QVERIFY(!e.AutoSelect);
    e.AutoAttachClick(true);
    QVERIFY(e.AutoSelect);
    e.AutoAttachChecked = false; // the session start reads the check box
    e.StartSession();
    QVERIFY(!e.AutoSelect);
    e.FirstThrowPhase = false;
    ThrowAndLand(e, 5, 3);
    QCOMPARE(e.TurnState, tsPlay);
    QVERIFY(!e.DieAttached);
    e.DieRightClick();
    QVERIFY(e.DieAttached);
    QCOMPARE(e.SelectedValue, 3);
    QVERIFY(PlayRow(e, 24));
    QVERIFY(!e.DieAttached); // nothing follows on its own
    QVERIFY(e.LeftPlayable);
}

void TestTurns::dieClicks_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("throws");
    QTest::newRow("waiting, left die") << int(tsWaiting) << true << false;
    QTest::newRow("waiting, right die") << int(tsWaiting) << false << false;
    QTest::newRow("throw, left die") << int(tsThrow) << true << true;
    QTest::newRow("throw, right die") << int(tsThrow) << false << true;
    QTest::newRow("won") << int(tsWon) << true << false;
    QTest::newRow("lost") << int(tsLost) << false << false;
}

void TestTurns::dieClicks()
{
    QFETCH(int, state);
    QFETCH(bool, left);
    QFETCH(bool, throws);
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    e.TurnState = TTurnState(state);
    SetDice(e, { 3, 2 });
    left ? e.DieLeftClick() : e.DieRightClick();
    QCOMPARE(e.DiceRolling, throws);
    QCOMPARE(host.commands(), throws ? QStringList({ "n32" }) : QStringList());
    QVERIFY(!e.DieAttached);
}

void TestTurns::boardPointer_data()
{
    QTest::addColumn<bool>("attach");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("cursor");
    // Default size: row 13 spans x 442..477 at the top, row 8 x 294..329 at the bottom.
    QTest::newRow("no die over a movable row") << false << 450 << 50 << 13 << int(crDefault);
    QTest::newRow("die over a movable row") << true << 450 << 50 << 13 << int(crHand);
    QTest::newRow("die over a blocked row") << true << 300 << 400 << 8 << int(crSizeAll);
    QTest::newRow("die over the frame") << true << 5 << 5 << 0 << int(crSizeAll);
    QTest::newRow("die over the gap between points") << true << 48 << 400 << 0 << int(crSizeAll);
    QTest::newRow("die over the middle") << true << 240 << 225 << 0 << int(crSizeAll);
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
    StartPlaying(e, gmTabla);
    // 5-5: 13 -> 8 lands on the own point; 8 -> 3 is blocked by two partner checkers.
    Place(e, { { 13, 5 }, { 8, 10 } }, { { 3, 2 }, { 19, 13 } });
    ThrowAndLand(e, 5, 5);
    if (!attach)
        e.HidePhantomDie();
    QCOMPARE(e.DieAttached, attach);

    e.TableImageMouseMove(x, y);
    QCOMPARE(e.PointerX, x);
    QCOMPARE(e.PointerY, y);
    QCOMPARE(e.RowUnderPointer, row);
    QCOMPARE(int(e.View.BoardCursor), cursor);
    if (attach) {
        QCOMPARE(e.View.PhantomDie.Left, x - 10);
        QCOMPARE(e.View.PhantomDie.Top, y - 26);
    }

    // A click starts a move only where the cursor is the hand.
    e.TableImageClick();
    QCOMPARE(e.ClickedRow, row);
    QCOMPARE(e.MoveAnimating, cursor == crHand);
    if (cursor == crHand) {
        QVERIFY(!e.DieAttached);
        QVERIFY(!e.View.PhantomDie.Visible);
        QCOMPARE(e.MoveFrom, 13);
        QCOMPARE(e.MoveTo, 8);
        QCOMPARE(host.commands().last(), QStringLiteral("m13085"));
    }
}

void TestTurns::checkerOnBarIsClickTarget()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    Place(e, { { MyBar, 1 }, { 6, 14 } }, { { 1, 15 } });
    ThrowAndLand(e, 3, 2);
    QVERIFY(e.DieAttached);
    QCOMPARE(e.SelectedValue, 3);
    const int id = e.TopChecker(MyBar);
    const ImageState &image = e.View.Checker[id];

    e.CheckerMouseMove(id, 5, 7);
    QCOMPARE(e.RowUnderPointer, MyBar);
    QCOMPARE(e.View.Checker[id].Cursor, crHand);
    QCOMPARE(e.View.PhantomDie.Left, image.Left + 5 - 10);
    QCOMPARE(e.View.PhantomDie.Top, image.Top + 7 - 26);

    // A checker of row 6 cannot move while one is on the bar.
    const int other = e.TopChecker(6);
    e.CheckerMouseMove(other, 1, 1);
    QCOMPARE(e.View.Checker[other].Cursor, crSizeAll);
    e.TableImageClick();
    QVERIFY(!e.MoveAnimating);

    e.CheckerMouseMove(id, 5, 7);
    e.TableImageClick();
    QVERIFY(e.MoveAnimating);
    QCOMPARE(e.MoveFrom, MyBar);
    QCOMPARE(e.MoveTo, 22);
    QCOMPARE(host.commands().last(), QStringLiteral("m27223"));
}

// Regression: a die attached by a click during the own move and a click on the board before
// the next tick started a second move over the first, which was already sent.
void TestTurns::clickBeforeTickDoesNotCutOwnMoveShort()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    ThrowAndLand(e, 6, 5);
    e.RowUnderPointer = 24;
    e.TableImageClick();
    Tick(e, 3);
    e.DieRightClick();
    QVERIFY(e.DieAttached);
    e.RowUnderPointer = 13;
    e.TableImageClick();
    QCOMPARE(e.MoveFrom, 24);
    QCOMPARE(host.commands(), QStringList({ "n65", "m24186" }));
    Tick(e, 18);
    QCOMPARE(e.TopChecker(18), 2);
    QVERIFY(!e.MoveAnimating);
    QVERIFY(e.DieAttached); // the 5 is offered again once the move is booked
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
    e.AutoAttachChecked = autoSelect;
    StartPlaying(e, gmTabla);
    ThrowAndLand(e, 5, 2);
    if (!autoSelect)
        e.DieLeftClick();
    QVERIFY(e.DieAttached);
    QCOMPARE(e.SelectedValue, 5);
    e.RowUnderPointer = 13;
    e.TableImageClick(); // 13 -> 8 with the 5
    QVERIFY(e.MoveAnimating);
    Tick(e, 4);
    clickLeft ? e.DieLeftClick() : e.DieRightClick();
    Tick(e, 17);
    QVERIFY(!e.MoveAnimating);

    // The 2 is on the pointer for the next move.
    const bool attached = e.DieAttached;
    const int selected = e.SelectedValue;
    QVERIFY(PlayRow(e, 13));
    QCOMPARE(host.commands(), QStringList({ "n52", "m13085", "m13112", "y" }));
    QVERIFY(attached);
    QCOMPARE(selected, 2);
    QCOMPARE(e.CheckerCount(13), 3);
    QCOMPARE(e.CheckerCount(11), 1);
    QCOMPARE(e.CheckerCount(8), 4);
    QCOMPARE(e.TurnState, tsWaiting);
}

void TestTurns::pointerOverDiceLiftsCarriedDie()
{
    RecordingHost host;
    Engine e(&host);
    StartPlaying(e, gmTabla);
    e.DieMouseMove(e.View.DieLeft);
    QCOMPARE(e.View.DieLeft.Cursor, crHand); // time to throw

    ThrowAndLand(e, 5, 2);
    QVERIFY(e.DieAttached);
    e.DieMouseMove(e.View.DieRight);
    QCOMPARE(e.View.DieRight.Cursor, crHand);
    QCOMPARE(e.View.PhantomDie.Left, e.View.DieRight.Left);
    QCOMPARE(e.View.PhantomDie.Top, e.View.DieRight.Top - 25);

    const int top = e.View.PhantomDie.Top;
    e.DieMouseMove(e.View.PhantomDie);
    e.DieMouseMove(e.View.PhantomDie);
    QCOMPARE(e.View.PhantomDie.Top, top - 50);

    e.TurnState = tsWaiting;
    e.DieMouseMove(e.View.DieLeft);
    QCOMPARE(e.View.DieLeft.Cursor, crDefault);
}

QTEST_GUILESS_MAIN(TestTurns)
#include "tst_turns.moc"
