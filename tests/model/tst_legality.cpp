// Move legality of the local player in the four games, case by case. Each expected value is
// worked out by hand from the rules for the position in its row (text notation, position.h);
// movableRows() must agree with canMove() on every one of them.
#include "model/rules.h"
#include "modelrandom.h"

#include <QTest>
#include <climits>

using namespace tabla::model;
namespace rules = tabla::model; // the slots below hide the rules' names

// Asks the model's legality functions about single boards and compares each answer with one fixed
// beforehand. A board mostly arrives as text in a table row, with a row number, a die or both
// beside it; the test reads it with parse(), puts its question and compares. The tables for moving
// and for playing a die are checked a second time through the bit mask of movableRows(), so the
// answer for one row and the answer for the whole board cannot drift apart. Nothing is kept from
// one table row to the next, so the cases can stand in any order.
Q_DECLARE_METATYPE(tabla::model::GameMode)

namespace {

// In the text, the letters of a point run from the bottom checker up and a number counts the last
// letter: 10:mp is a checker of mine pinned under the partner's, and 21:pm4 is four of mine over a
// pinned one of the partner's.
Position parse(const QString &text)
{
    return tabla::testsupport::parsePosition(text);
}

} // namespace

// Qt Test pairs a slot with the _data slot of the same name and calls it once for each row of that
// table, so the two must be renamed together or QFETCH finds no data.
class TestLegality : public QObject
{
    Q_OBJECT

private slots:
    void canMove_data();
    void canMove();
    void barRuleAllowsOnlyEntering_data();
    void barRuleAllowsOnlyEntering();
    void canEnter_data();
    void canEnter();
    void canBearOff_data();
    void canBearOff();
    void isPlayable_data();
    void isPlayable();
    void startPositionsPlayEveryDie_data();
    void startPositionsPlayEveryDie();
};

// The points are rows 24 down to 1; 25 and 26 are the partner's tray and bar, 27 and 28 my bar and
// tray. A move on the board goes from the row to the row minus the die, so 24 with 3 asks about
// point 21.
void TestLegality::canMove_data()
{
    // The values streamed into a table row fill these columns in this order, and canMove() fetches
    // them by these names.
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("expected");

    // Nothing of mine to move.
    QTest::newRow("no row (0)") << "tabla 24:m" << 0 << 3 << false;
    QTest::newRow("empty point") << "tabla 24:m" << 20 << 3 << false;
    QTest::newRow("the partner's point") << "tabla 24:m 10:p2" << 10 << 3 << false;
    QTest::newRow("the partner's tray") << "tabla 24:m ptray:p2" << PartnerTray << 3 << false;
    QTest::newRow("the partner's bar") << "tabla 24:m pbar:p" << PartnerBar << 3 << false;
    // The checker on 2 is home, so nothing but the row asked about speaks against this move.
    QTest::newRow("my tray") << "tabla 2:m mtray:m2" << MyTray << 3 << false;
    QTest::newRow("my empty bar") << "tabla 24:m" << MyBar << 3 << false;
    QTest::newRow("row 29") << "tabla 24:m" << 29 << 3 << false;
    // INT_MIN minus 3 overflows an int, so the range of the row has to be checked before a target
    // is worked out from it.
    QTest::newRow("row INT_MIN") << "tabla 24:m" << INT_MIN << 3 << false;
    // 24 minus 0 is 24, a point of mine, so a check of the landing point alone would let this
    // through.
    QTest::newRow("die 0") << "tabla 24:m" << 24 << 0 << false;
    // 24 minus 7 is 17, an empty point, so it takes the range check on the die to refuse this.
    QTest::newRow("die 7") << "tabla 24:m" << 24 << 7 << false;
    QTest::newRow("die INT_MAX") << "tabla 24:m" << 24 << INT_MAX << false;

    // Landing in Tabla and Chelebi: empty, own, a lone partner checker (hit); not on two.
    QTest::newRow("Tabla onto an empty point") << "tabla 24:m" << 24 << 3 << true;
    QTest::newRow("Tabla onto my own point") << "tabla 24:m 21:m2" << 24 << 3 << true;
    QTest::newRow("Tabla onto a lone partner checker") << "tabla 24:m 21:p" << 24 << 3 << true;
    QTest::newRow("Tabla onto two partner checkers") << "tabla 24:m 21:p2" << 24 << 3 << false;
    QTest::newRow("Chelebi onto a lone partner checker") << "chelebi 24:m 21:p" << 24 << 3 << true;
    QTest::newRow("Chelebi onto two partner checkers") << "chelebi 24:m 21:p2" << 24 << 3 << false;
    QTest::newRow("Tabla from the start, 13 with 1 onto the partner's five")
        << "tabla 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2" << 13 << 1 << false;

    // Gulbara never lands on the partner, not even on a lone checker.
    QTest::newRow("Gulbara onto a lone partner checker") << "gulbara 24:m 21:p" << 24 << 3 << false;
    QTest::newRow("Gulbara onto my own point") << "gulbara 24:m 21:m" << 24 << 3 << true;
    // The partner's stack is two sixes away from 24: the first six lands on 18, which is empty,
    // and the second, asked about in the next row, would land on 12.
    QTest::newRow("Gulbara from the start, 6 onto 18")
        << "gulbara 24:m15 12:p15" << 24 << 6 << true;
    QTest::newRow("Gulbara onto the partner's start") << "gulbara 18:m 12:p15" << 18 << 6 << false;
    // Nobody is hit in Gulbara, so the bar rule is not applied there; the bar never moves.
    QTest::newRow("Gulbara ignores a checker on the bar")
        << "gulbara mbar:m 10:m" << 10 << 3 << true;
    QTest::newRow("Gulbara never moves from the bar") << "gulbara mbar:m" << MyBar << 1 << false;

    // Tapa: pins both ways.
    QTest::newRow("Tapa onto a lone partner checker (pins it)")
        << "tapa 24:m 21:p" << 24 << 3 << true;
    QTest::newRow("Tapa onto two partner checkers") << "tapa 24:m 21:p2" << 24 << 3 << false;
    // 10 minus 3 is 7, an empty point, so the pin on 10 is the one thing that refuses the move.
    QTest::newRow("Tapa: mine pinned under the partner's cannot move")
        << "tapa 10:mp 24:m" << 10 << 3 << false;
    // A single partner checker closes the point here because it stands on one of mine; with
    // nothing under it, it would be pinned instead.
    QTest::newRow("Tapa onto the partner over a pinned checker of mine")
        << "tapa 24:m 21:mp" << 24 << 3 << false;
    QTest::newRow("Tapa onto mine over a pinned partner checker")
        << "tapa 24:m 21:pm" << 24 << 3 << true;
    QTest::newRow("Tapa: my top checker leaves a pinned one") << "tapa 10:pm" << 10 << 3 << true;

    // Bearing off.
    QTest::newRow("bear off with the exact die") << "tabla 3:m 2:m" << 3 << 3 << true;
    // The 6 is more than the 3 needs, and with nothing of mine on 4, 5 or 6 it may still take the
    // checker off.
    QTest::newRow("bear off with a higher die from the highest point")
        << "tabla 3:m 2:m" << 3 << 6 << true;
    // A checker of mine on 6 stands above the 3, so the larger die may not be spent on the lower
    // point.
    QTest::newRow("a higher die below an occupied 6") << "tabla 6:m 3:m 2:m" << 3 << 6 << false;
    QTest::newRow("a higher die from a lower point") << "tabla 3:m 2:m" << 2 << 6 << false;
    QTest::newRow("not while a checker is outside") << "tabla 7:m 3:m" << 3 << 3 << false;
    QTest::newRow("not while a checker is on the bar") << "tabla mbar:m 3:m" << 3 << 3 << false;
    // A die smaller than the row does not bear off: 6 minus 5 is 1, still on the board, and two
    // partner checkers hold it.
    QTest::newRow("6 with 5 lands on 1, no bearing off") << "tabla 6:m 1:p2" << 6 << 5 << false;
    // A pinned checker cannot move but still counts as mine on the board: on 7 it is outside home,
    // and on 5, in the next two rows, it is the highest one at home.
    QTest::newRow("Tapa: mine pinned on 7 stops bearing off") << "tapa 7:mp 3:m" << 3 << 3 << false;
    QTest::newRow("Tapa: mine pinned on 5 stops a higher die")
        << "tapa 5:mp 3:m" << 3 << 6 << false;
    // The exact die does not depend on what stands higher, so the 3 goes off although 5 is
    // occupied.
    QTest::newRow("Tapa: mine pinned on 5 leaves the exact die")
        << "tapa 5:mp 3:m" << 3 << 3 << true;
    QTest::newRow("Gulbara bears off as Tabla") << "gulbara 4:m 13:p2" << 4 << 5 << true;
    QTest::newRow("Chelebi, a lower die inside home") << "chelebi 5:m 2:m" << 5 << 2 << true;

    // More cases, each worked out by hand.
    QTest::newRow("partner tray") << "tabla ptray:p2 24:m" << 25 << 3 << false;
    QTest::newRow("partner bar") << "tabla pbar:p 24:m" << 26 << 3 << false;
    QTest::newRow("my tray with two borne off") << "tabla mtray:m2 2:m" << 28 << 3 << false;
    QTest::newRow("empty my bar") << "tabla 24:m" << 27 << 3 << false;
    QTest::newRow("row -1") << "tabla 24:m" << -1 << 3 << false;
    QTest::newRow("die -2") << "tabla 24:m" << 24 << -2 << false;
    QTest::newRow("Gulbara onto empty point") << "gulbara 24:m2 12:p2" << 24 << 4 << true;
    QTest::newRow("Gulbara never moves from the bar, alone there")
        << "gulbara mbar:m" << 27 << 1 << false;
    QTest::newRow("Tapa onto a tall local stack over pinned partner")
        << "tapa 24:m 21:pm4" << 24 << 3 << true;
    QTest::newRow("6 with 6 when 6 is occupied") << "tabla 6:m 3:m 2:m" << 6 << 6 << true;
    QTest::newRow("smaller die moves inside home") << "tabla 5:m 2:m" << 5 << 2 << true;
    QTest::newRow("no bearing off higher with a checker outside")
        << "tabla 24:m 3:m" << 3 << 6 << false;
    QTest::newRow("6 with 5 lands on empty 1") << "tabla 6:m 2:m" << 6 << 5 << true;
    QTest::newRow("6 with 5 onto lone partner on 1") << "tabla 6:m 1:p" << 6 << 5 << true;
}

void TestLegality::canMove()
{
    QFETCH(QString, position);
    QFETCH(int, row);
    QFETCH(int, die);
    QFETCH(bool, expected);
    const Position pos = parse(position);
    QCOMPARE(rules::canMove(pos, row, die), expected);
    // The table holds rows such as -1 and INT_MIN, and shifting by a negative count is undefined,
    // so the mask is read for rows and dice in range only.
    if (isValidRow(row) && isValidDie(die))
        QCOMPARE(bool(movableRows(pos, die) & (1u << row)), expected);
}

// The expected answers are not in the table: the test takes die 3 to be the one that cannot enter.
// A position added here must therefore close 22 and leave the other five entry points open.
void TestLegality::barRuleAllowsOnlyEntering_data()
{
    QTest::addColumn<QString>("position");

    // Entry points 24..19 for dice 1..6: 22 (die 3) closed, 20 (die 5) a lone partner checker.
    QTest::newRow("Tabla") << "tabla mbar:m 22:p2 20:p 10:m 3:m";
    QTest::newRow("Chelebi, two on the bar") << "chelebi mbar:m2 22:p2 20:p 10:m 3:m";
    // A hit checker on the bar also stops bearing off.
    QTest::newRow("Tabla, all others home") << "tabla mbar:m 22:p2 2:m 1:m";
}

// With a checker on the bar each question about a die comes down to its entry point, 25 minus the
// die, so four functions must give the same answer for it.
void TestLegality::barRuleAllowsOnlyEntering()
{
    QFETCH(QString, position);
    const Position pos = parse(position);
    for (int die = 1; die <= 6; ++die) {
        // Die 3 leads to 22, held by two partner checkers. Die 5 leads to 20, where a lone one is
        // hit in the first two positions, so it enters like the rest.
        const bool enters = die != 3;
        QCOMPARE(rules::canEnter(pos, die), enters);
        QCOMPARE(rules::canMove(pos, MyBar, die), enters);
        QCOMPARE(rules::isPlayable(pos, die), enters);
        // The whole mask is compared, so a stray bit for a checker elsewhere fails as surely as a
        // missing one for the bar.
        QCOMPARE(movableRows(pos, die), enters ? 1u << MyBar : 0u);
        for (int row = 0; row <= RowCount; ++row) {
            if (row != MyBar)
                QVERIFY2(!rules::canMove(pos, row, die),
                    qPrintable(QStringLiteral("row %1 die %2").arg(row).arg(die)));
        }
        // In the last position everything but the checker on the bar is home, so a 2 from point 2
        // would be an exact bearing off if the bar did not count.
        QVERIFY(!rules::canBearOff(pos, 2, die));
    }
}

// Die 1 enters on 24 and die 6 on 19, that is, on 25 minus the die. The point is judged like the
// landing point of a move: empty, mine or a lone partner checker is open.
void TestLegality::canEnter_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("expected");

    QTest::newRow("entry point empty") << "tabla mbar:m" << 3 << true;
    QTest::newRow("entry point mine") << "tabla mbar:m 22:m2" << 3 << true;
    QTest::newRow("entry point a lone partner checker") << "tabla mbar:m 22:p" << 3 << true;
    QTest::newRow("entry point two partner checkers") << "tabla mbar:m 22:p2" << 3 << false;
    QTest::newRow("die 1 enters on 24") << "tabla mbar:m 24:p2 19:p2" << 1 << false;
    QTest::newRow("die 6 enters on 19") << "tabla mbar:m 24:p2 19:p2" << 6 << false;
    QTest::newRow("die 2 enters on 23") << "tabla mbar:m 24:p2 19:p2" << 2 << true;
    // No checker waits on the bar in the two Tapa rows: canEnter() answers for the entry point
    // alone, whether or not there is anything to enter.
    QTest::newRow("Tapa: entry point mine over a pinned partner checker")
        << "tapa 22:pm 10:m" << 3 << true;
    QTest::newRow("Tapa: entry point the partner over a pinned checker of mine")
        << "tapa 22:mp 10:m" << 3 << false;
    QTest::newRow("die 0") << "tabla mbar:m" << 0 << false;
    QTest::newRow("die 7") << "tabla mbar:m" << 7 << false;
    // 25 minus INT_MIN overflows an int, so the die has to be checked before the entry point is
    // worked out.
    QTest::newRow("die INT_MIN") << "tabla mbar:m" << INT_MIN << false;

    // More cases, each worked out by hand.
    QTest::newRow("die -5") << "tabla mbar:m" << -5 << false;
}

void TestLegality::canEnter()
{
    QFETCH(QString, position);
    QFETCH(int, die);
    QFETCH(bool, expected);
    QCOMPARE(rules::canEnter(parse(position), die), expected);
}

// A yes needs a home row from 1 to 6, a die from 1 to 6, no checker of mine outside or on the bar,
// and a die equal to the row, or larger with nothing of mine between the row and 6.
void TestLegality::canBearOff_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("expected");

    QTest::newRow("exact die") << "tabla 4:m 2:m" << 4 << 4 << true;
    QTest::newRow("smaller die stays on the board") << "tabla 4:m 2:m" << 4 << 3 << false;
    QTest::newRow("higher die from the highest point") << "tabla 4:m 2:m" << 4 << 5 << true;
    QTest::newRow("higher die, a checker higher up") << "tabla 4:m 2:m" << 2 << 5 << false;
    QTest::newRow("6 from 6") << "tabla 6:m 1:m" << 6 << 6 << true;
    QTest::newRow("row 7 is not home") << "tabla 7:m" << 7 << 6 << false;
    QTest::newRow("a checker on 13 outside") << "tabla 13:m 2:m" << 2 << 2 << false;
    QTest::newRow("a checker on the bar") << "tabla mbar:m 2:m" << 2 << 2 << false;
    QTest::newRow("Tapa: pinned on 20 counts as outside") << "tapa 20:mp 2:m" << 2 << 2 << false;
    // Whether the row holds a checker of mine is canMove's question.
    QTest::newRow("an empty home point") << "tabla 2:m" << 3 << 3 << true;
    QTest::newRow("Gulbara, the partner's home next to mine")
        << "gulbara 5:m 3:m 14:p15" << 5 << 6 << true;
    QTest::newRow("row 0") << "tabla 2:m" << 0 << 2 << false;
    QTest::newRow("row 29") << "tabla 2:m" << 29 << 2 << false;
    QTest::newRow("die 0") << "tabla 2:m" << 2 << 0 << false;
    QTest::newRow("die 7") << "tabla 2:m" << 2 << 7 << false;

    // More cases, each worked out by hand.
    QTest::newRow("exact die from 4") << "tabla 4:m 1:m" << 4 << 4 << true;
    QTest::newRow("smaller die from 4 stays on the board") << "tabla 4:m" << 4 << 3 << false;
    QTest::newRow("higher die, nothing above") << "tabla 4:m 1:m" << 4 << 5 << true;
    QTest::newRow("higher die, a checker above") << "tabla 5:m 4:m" << 4 << 5 << false;
    QTest::newRow("6 with 6, range above is empty") << "tabla 6:m2" << 6 << 6 << true;
    // The look above the row counts my checkers alone, so the two of the partner on 6 do not stop
    // a 6 from 4.
    QTest::newRow("partner checkers above do not count") << "tabla 6:p2 4:m" << 4 << 6 << true;
    QTest::newRow("row without a local checker") << "tabla 3:p 2:m" << 3 << 4 << true;
    QTest::newRow("checker on 24") << "tabla 24:m 2:m" << 2 << 2 << false;
    QTest::newRow("Tapa local pinned on 13") << "tapa 13:mp 2:m" << 2 << 2 << false;
    QTest::newRow("Tapa local pinned on 6 blocks higher die") << "tapa 6:mp 2:m" << 2 << 6 << false;
    // All of mine that is left is in the tray, so nothing stands higher and the 3 exceeds row 0:
    // without a range check on the row this would pass for a larger die.
    QTest::newRow("row 0 is not a home point") << "tabla mtray:m3" << 0 << 3 << false;
    QTest::newRow("row -3") << "tabla mtray:m3" << -3 << 3 << false;
    QTest::newRow("die 0 on 1") << "tabla 1:m" << 1 << 0 << false;
    // 7 is more than 6 and nothing can stand above 6, so the range check on the die is what
    // refuses this.
    QTest::newRow("die 7 on 6") << "tabla 6:m" << 6 << 7 << false;
    QTest::newRow("die 100") << "tabla 6:m" << 6 << 100 << false;
}

void TestLegality::canBearOff()
{
    QFETCH(QString, position);
    QFETCH(int, row);
    QFETCH(int, die);
    QFETCH(bool, expected);
    QCOMPARE(rules::canBearOff(parse(position), row, die), expected);
}

// A die is playable when some checker can move with it on the board as it stands. What another die
// might open or close first is not looked at.
void TestLegality::isPlayable_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("expected");

    // Mine jammed on 24..20 in front of a partner wall on 19..14: a 5 or 6 goes nowhere.
    const QString jammed = QStringLiteral(
        "tabla 24:m3 23:m3 22:m3 21:m3 20:m3 19:p2 18:p2 17:p2 16:p2 15:p2 14:p2 1:p3");
    // The five stacks on 24..20 would land on 18..14 with a 6 and on 19..15 with a 5, all held by
    // two partner checkers; a 4 takes 24 to 20, a point of mine.
    QTest::newRow("jammed, 6") << jammed << 6 << false;
    QTest::newRow("jammed, 5") << jammed << 5 << false;
    QTest::newRow("jammed, 4 moves inside the jam") << jammed << 4 << true;
    // Judged on the board as it is: after a 1 from 20 to 19 nothing would change for the 6.
    QTest::newRow("one checker, a wall 6 and 5 away") << "tabla 20:m 14:p2 15:p2" << 6 << false;
    QTest::newRow("Gulbara: the lone partner checker closes the point")
        << "gulbara 20:m 17:p" << 3 << false;
    QTest::newRow("Tabla: the same lone checker is hit") << "tabla 20:m 17:p" << 3 << true;
    QTest::newRow("Tapa: pinned, nothing else to move") << "tapa 20:mp 24:p" << 1 << false;
    // The checker on 10 could play a 3 to 7, but it has to wait for the one on the bar, and 25
    // minus 3 is the closed 22.
    QTest::newRow("bar: the entry point decides") << "tabla mbar:m 22:p2 10:m" << 3 << false;
    QTest::newRow("bar: enters") << "tabla mbar:m 22:p2 10:m" << 2 << true;
    QTest::newRow("all borne off") << "tabla mtray:m15" << 1 << false;
    QTest::newRow("bearing off, a higher die") << "chelebi 2:m mtray:m14" << 6 << true;
    QTest::newRow("die 0") << "tabla 24:m" << 0 << false;
    QTest::newRow("die 7") << "tabla 24:m" << 7 << false;

    // More cases, each worked out by hand.
    QTest::newRow("open board") << "tabla 24:m" << 6 << true;
    QTest::newRow("six blocked now") << "tabla 10:m 4:p2" << 6 << false;
    QTest::newRow("one playable") << "tabla 10:m 4:p2" << 1 << true;
    QTest::newRow("bear off with a higher die") << "tabla mtray:m14 2:m" << 6 << true;
    // The same board as in the next row with another game: 10 minus 6 is 4, closed by one checker
    // in Gulbara and open to a hit in Tabla.
    QTest::newRow("Gulbara lone partner blocks") << "gulbara 10:m 4:p" << 6 << false;
    QTest::newRow("Tabla lone partner is hit") << "tabla 10:m 4:p" << 6 << true;
    QTest::newRow("Tapa only checker pinned") << "tapa 10:mp 1:p2" << 2 << false;
    QTest::newRow("bar entry blocked, others free") << "tabla mbar:m 21:p2 10:m" << 4 << false;
    QTest::newRow("bar entry open") << "tabla mbar:m 21:p 10:m" << 4 << true;
    QTest::newRow("die -1") << "tabla mbar:m" << -1 << false;
}

void TestLegality::isPlayable()
{
    QFETCH(QString, position);
    QFETCH(int, die);
    QFETCH(bool, expected);
    const Position pos = parse(position);
    QCOMPARE(rules::isPlayable(pos, die), expected);
    // The mask is compared with 0 and no row is shifted, so dice out of range can go through too:
    // movableRows() must give an empty mask for them.
    QCOMPARE(movableRows(pos, die) != 0, expected);
}

void TestLegality::startPositionsPlayEveryDie_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("fromTop");

    // Tabla: 24 with any die lands on 23..18; only 19 is the partner's (five checkers), so
    // a 5 cannot move the 24s, but 8 -> 3 is open.
    for (int die = 1; die <= 6; ++die)
        QTest::addRow("Tabla %d", die) << GameMode::Tabla << die << (die != 5);
    // Gulbara: the 24 stack may go to 23..18, all empty; the partner sits on 12.
    for (int die = 1; die <= 6; ++die)
        QTest::addRow("Gulbara %d", die) << GameMode::Gulbara << die << true;
}

// From the starting positions every die is playable; whether the top of row 24 can move
// is decided by the points in front of it.
void TestLegality::startPositionsPlayEveryDie()
{
    QFETCH(GameMode, mode);
    QFETCH(int, die);
    QFETCH(bool, fromTop);
    const Position start = Position::start(mode);
    // Both answers matter when fromTop is false: in Tabla a 5 from 24 is refused on 19, yet the
    // die must still be playable from elsewhere.
    QVERIFY(rules::isPlayable(start, die));
    QCOMPARE(rules::canMove(start, 24, die), fromTop);
}

// The rules are asked as plain functions on a Position and need no event loop, so this main()
// creates no application object.
QTEST_APPLESS_MAIN(TestLegality)
#include "tst_legality.moc"
