// Move legality of the local player in the four games. Every expected value comes from
// hand analysis of the position in its row (see boardfixture.h for the notation: rows
// list their checkers from slot 1 upwards, 'm' local, 'p' partner).
#include "boardfixture.h"
#include "engine/engine.h"

#include <QTest>
#include <climits>

using namespace tabla;
using namespace tabla::testsupport;

Q_DECLARE_METATYPE(tabla::GameMode)

class TestRules : public QObject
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

void TestRules::canMove_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("expected");

    // Rows that hold nothing to move.
    QTest::newRow("no row (0)") << GameMode::Tabla << "24:m" << 0 << 3 << false;
    QTest::newRow("empty point") << GameMode::Tabla << "24:m" << 20 << 3 << false;
    QTest::newRow("partner's point") << GameMode::Tabla << "24:m 10:pp" << 10 << 3 << false;
    QTest::newRow("partner tray") << GameMode::Tabla << "24:m 25:pp" << 25 << 3 << false;
    QTest::newRow("partner bar") << GameMode::Tabla << "24:m 26:p" << 26 << 3 << false;
    QTest::newRow("my tray") << GameMode::Tabla << "2:m 28:mm" << 28 << 3 << false;
    QTest::newRow("empty my bar") << GameMode::Tabla << "24:m" << 27 << 3 << false;

    // Values that are not rows or dice.
    QTest::newRow("row 29") << GameMode::Tabla << "24:m" << 29 << 3 << false;
    QTest::newRow("row -1") << GameMode::Tabla << "24:m" << -1 << 3 << false;
    QTest::newRow("row INT_MIN") << GameMode::Tabla << "24:m" << INT_MIN << 3 << false;
    QTest::newRow("die 0") << GameMode::Tabla << "24:m" << 24 << 0 << false;
    QTest::newRow("die 7") << GameMode::Tabla << "24:m" << 24 << 7 << false;
    QTest::newRow("die -2") << GameMode::Tabla << "24:m" << 24 << -2 << false;
    QTest::newRow("die INT_MAX") << GameMode::Tabla << "24:m" << 24 << INT_MAX << false;

    // Landing in Tabla and Chelebi.
    QTest::newRow("Tabla onto empty point") << GameMode::Tabla << "24:m" << 24 << 3 << true;
    QTest::newRow("Tabla onto own point") << GameMode::Tabla << "24:m 21:mm" << 24 << 3 << true;
    QTest::newRow("Tabla onto lone partner checker") << GameMode::Tabla << "24:m 21:p" << 24 << 3 << true;
    QTest::newRow("Tabla onto two partner checkers") << GameMode::Tabla << "24:m 21:pp" << 24 << 3 << false;
    QTest::newRow("Chelebi onto lone partner checker")
        << GameMode::Chelebi << "24:m 21:p" << 24 << 3 << true;
    QTest::newRow("Chelebi onto two partner checkers")
        << GameMode::Chelebi << "24:m 21:pp" << 24 << 3 << false;

    // Gulbara never lands on the partner.
    QTest::newRow("Gulbara onto lone partner checker")
        << GameMode::Gulbara << "24:m 21:p" << 24 << 3 << false;
    QTest::newRow("Gulbara onto own point") << GameMode::Gulbara << "24:m 21:m" << 24 << 3 << true;
    QTest::newRow("Gulbara onto empty point") << GameMode::Gulbara << "24:mm 12:pp" << 24 << 4 << true;
    // Nobody is hit in Gulbara, so the bar test is skipped; a checker on the bar would be
    // a broken board and must not land outside the points.
    QTest::newRow("Gulbara ignores the bar for points")
        << GameMode::Gulbara << "27:m 10:m" << 10 << 3 << true;
    QTest::newRow("Gulbara never moves from the bar") << GameMode::Gulbara << "27:m" << 27 << 1 << false;

    // Tapa: pinned checkers, both ways.
    QTest::newRow("Tapa onto lone partner checker (pins it)")
        << GameMode::Tapa << "24:m 21:p" << 24 << 3 << true;
    QTest::newRow("Tapa onto two partner checkers") << GameMode::Tapa << "24:m 21:pp" << 24 << 3 << false;
    QTest::newRow("Tapa local pinned under partner cannot move")
        << GameMode::Tapa << "10:mp 24:m" << 10 << 3 << false;
    QTest::newRow("Tapa onto partner over pinned local")
        << GameMode::Tapa << "24:m 21:mp" << 24 << 3 << false;
    QTest::newRow("Tapa onto local over pinned partner")
        << GameMode::Tapa << "24:m 21:pm" << 24 << 3 << true;
    QTest::newRow("Tapa moves local top off pinned partner")
        << GameMode::Tapa << "10:pm" << 10 << 3 << true;
    QTest::newRow("Tapa onto a tall local stack over pinned partner")
        << GameMode::Tapa << "24:m 21:pmmmm" << 24 << 3 << true;

    // Bearing off.
    QTest::newRow("bear off exact die") << GameMode::Tabla << "3:m 2:m" << 3 << 3 << true;
    QTest::newRow("bear off higher die from highest point")
        << GameMode::Tabla << "3:m 2:m" << 3 << 6 << true;
    QTest::newRow("higher die refused below an occupied 6")
        << GameMode::Tabla << "6:m 3:m 2:m" << 3 << 6 << false;
    QTest::newRow("6 with 6 when 6 is occupied") << GameMode::Tabla << "6:m 3:m 2:m" << 6 << 6 << true;
    QTest::newRow("higher die from lower point refused") << GameMode::Tabla << "3:m 2:m" << 2 << 6 << false;
    QTest::newRow("smaller die moves inside home") << GameMode::Tabla << "5:m 2:m" << 5 << 2 << true;
    QTest::newRow("no bearing off with a checker outside")
        << GameMode::Tabla << "7:m 3:m" << 3 << 3 << false;
    QTest::newRow("no bearing off higher with a checker outside")
        << GameMode::Tabla << "24:m 3:m" << 3 << 6 << false;
    QTest::newRow("6 with 5 lands on empty 1") << GameMode::Tabla << "6:m 2:m" << 6 << 5 << true;
    QTest::newRow("6 with 5 onto lone partner on 1") << GameMode::Tabla << "6:m 1:p" << 6 << 5 << true;
    QTest::newRow("6 with 5 onto two partner on 1") << GameMode::Tabla << "6:m 1:pp" << 6 << 5 << false;
    QTest::newRow("Tapa local pinned on 7 blocks bearing off")
        << GameMode::Tapa << "7:mp 3:m" << 3 << 3 << false;
    QTest::newRow("Tapa local pinned on 5 blocks a higher die")
        << GameMode::Tapa << "5:mp 3:m" << 3 << 6 << false;
    QTest::newRow("Tapa local pinned on 5 allows the exact die")
        << GameMode::Tapa << "5:mp 3:m" << 3 << 3 << true;
    QTest::newRow("Gulbara bears off like Tabla") << GameMode::Gulbara << "4:m 13:pp" << 4 << 5 << true;
}

void TestRules::canMove()
{
    QFETCH(GameMode, mode);
    QFETCH(QString, position);
    QFETCH(int, row);
    QFETCH(int, die);
    QFETCH(bool, expected);
    Engine e;
    setPosition(e, mode, position);
    QCOMPARE(e.canMove(row, die), expected);
}

void TestRules::barRuleAllowsOnlyEntering_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QString>("position");

    // Entry points 24..19 for dice 1..6: 22 (die 3) blocked, 20 (die 5) a lone partner.
    QTest::newRow("Tabla") << GameMode::Tabla << "27:m 22:pp 20:p 10:m 3:m";
    QTest::newRow("Chelebi") << GameMode::Chelebi << "27:mm 22:pp 20:p 10:m 3:m";
    // A hit checker on the bar also stops bearing off.
    QTest::newRow("Tabla all others home") << GameMode::Tabla << "27:m 22:pp 2:m 1:m";
}

// With a local checker on the bar nothing but the bar may move, and entering decides.
void TestRules::barRuleAllowsOnlyEntering()
{
    QFETCH(GameMode, mode);
    QFETCH(QString, position);
    Engine e;
    setPosition(e, mode, position);
    for (int die = 1; die <= 6; ++die) {
        const bool enters = die != 3;
        QCOMPARE(e.canEnter(die), enters);
        QCOMPARE(e.canMove(MyBar, die), enters);
        QCOMPARE(e.isPlayable(die), enters);
        for (int row = 0; row <= RowCount; ++row) {
            if (row != MyBar)
                QVERIFY2(!e.canMove(row, die),
                    qPrintable(QStringLiteral("row %1 die %2").arg(row).arg(die)));
        }
        QVERIFY(!e.canBearOff(2, die));
    }
}

void TestRules::canEnter_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("expected");

    QTest::newRow("entry point empty") << "27:m" << 3 << true;
    QTest::newRow("entry point own") << "27:m 22:mm" << 3 << true;
    QTest::newRow("entry point lone partner") << "27:m 22:p" << 3 << true;
    QTest::newRow("entry point two partner") << "27:m 22:pp" << 3 << false;
    QTest::newRow("die 1 enters on 24") << "27:m 24:pp 19:pp" << 1 << false;
    QTest::newRow("die 6 enters on 19") << "27:m 24:pp 19:pp" << 6 << false;
    QTest::newRow("die 2 enters on 23") << "27:m 24:pp 19:pp" << 2 << true;
    // A pin exists only in Tapa, where nobody is hit: no game leaves this board, and the rules
    // refuse every move on it.
    QTest::newRow("pinned stack in Tabla is no position") << "27:m 22:pm" << 3 << false;
    QTest::newRow("entry point partner over pinned local") << "27:m 22:mp" << 3 << false;
    QTest::newRow("die 0") << "27:m" << 0 << false;
    QTest::newRow("die 7") << "27:m" << 7 << false;
    QTest::newRow("die -5") << "27:m" << -5 << false;
    QTest::newRow("die INT_MIN") << "27:m" << INT_MIN << false;
}

void TestRules::canEnter()
{
    QFETCH(QString, position);
    QFETCH(int, die);
    QFETCH(bool, expected);
    Engine e;
    setPosition(e, GameMode::Tabla, position);
    QCOMPARE(e.canEnter(die), expected);
}

void TestRules::canBearOff_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("expected");

    QTest::newRow("row above 6") << GameMode::Tabla << "7:m" << 7 << 6 << false;
    QTest::newRow("exact die") << GameMode::Tabla << "4:m 1:m" << 4 << 4 << true;
    QTest::newRow("smaller die stays on the board") << GameMode::Tabla << "4:m" << 4 << 3 << false;
    QTest::newRow("higher die, nothing above") << GameMode::Tabla << "4:m 1:m" << 4 << 5 << true;
    QTest::newRow("higher die, a checker above") << GameMode::Tabla << "5:m 4:m" << 4 << 5 << false;
    QTest::newRow("6 with 6, range above is empty") << GameMode::Tabla << "6:mm" << 6 << 6 << true;
    QTest::newRow("partner checkers above do not count") << GameMode::Tabla << "6:pp 4:m" << 4 << 6 << true;
    // The test does not look at the row itself; canMove checks its top first.
    QTest::newRow("row without a local checker") << GameMode::Tabla << "3:p 2:m" << 3 << 4 << true;
    QTest::newRow("checker on my bar") << GameMode::Tabla << "27:m 2:m" << 2 << 2 << false;
    QTest::newRow("checker on 24") << GameMode::Tabla << "24:m 2:m" << 2 << 2 << false;
    QTest::newRow("Tapa local pinned on 13") << GameMode::Tapa << "13:mp 2:m" << 2 << 2 << false;
    // Any slot counts, high in a stack too (a broken board, but the test must see it).
    QTest::newRow("local checker in slot 12 of row 7")
        << GameMode::Tapa << "7=16,17,18,19,20,21,22,23,24,25,26,1,27 3=2" << 3 << 3 << false;
    QTest::newRow("local checker in slot 9 of row 5 blocks higher die")
        << GameMode::Tapa << "5=16,17,18,19,20,21,22,23,1,24 3=2" << 3 << 6 << false;
    QTest::newRow("Tapa local pinned on 6 blocks higher die")
        << GameMode::Tapa << "6:mp 2:m" << 2 << 6 << false;
    // Values that are not rows or dice: row 0 would otherwise pass every step.
    QTest::newRow("row 0 is not a home point") << GameMode::Tabla << "28:mmm" << 0 << 3 << false;
    QTest::newRow("row -3") << GameMode::Tabla << "28:mmm" << -3 << 3 << false;
    QTest::newRow("die 0") << GameMode::Tabla << "1:m" << 1 << 0 << false;
    QTest::newRow("die 7") << GameMode::Tabla << "6:m" << 6 << 7 << false;
    QTest::newRow("die 100") << GameMode::Tabla << "6:m" << 6 << 100 << false;
}

void TestRules::canBearOff()
{
    QFETCH(GameMode, mode);
    QFETCH(QString, position);
    QFETCH(int, row);
    QFETCH(int, die);
    QFETCH(bool, expected);
    Engine e;
    setPosition(e, mode, position);
    QCOMPARE(e.canBearOff(row, die), expected);
}

void TestRules::isPlayable_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("expected");

    QTest::newRow("open board") << GameMode::Tabla << "24:m" << 6 << true;
    // 10 - 6 = 4 is blocked; a 1 to 9 would open 3, but each die is judged as the board is.
    QTest::newRow("six blocked now") << GameMode::Tabla << "10:m 4:pp" << 6 << false;
    QTest::newRow("one playable") << GameMode::Tabla << "10:m 4:pp" << 1 << true;
    QTest::newRow("all borne off") << GameMode::Tabla << "28:mmmmmmmmmmmmmmm" << 1 << false;
    QTest::newRow("bear off with a higher die") << GameMode::Tabla << "2:m 28:mmmmmmmmmmmmmm" << 6 << true;
    QTest::newRow("Gulbara lone partner blocks") << GameMode::Gulbara << "10:m 4:p" << 6 << false;
    QTest::newRow("Tabla lone partner is hit") << GameMode::Tabla << "10:m 4:p" << 6 << true;
    QTest::newRow("Tapa only checker pinned") << GameMode::Tapa << "10:mp 1:pp" << 2 << false;
    QTest::newRow("bar entry blocked, others free") << GameMode::Tabla << "27:m 21:pp 10:m" << 4 << false;
    QTest::newRow("bar entry open") << GameMode::Tabla << "27:m 21:p 10:m" << 4 << true;
    QTest::newRow("die 0") << GameMode::Tabla << "24:m" << 0 << false;
    QTest::newRow("die 7") << GameMode::Tabla << "24:m" << 7 << false;
    QTest::newRow("die -1") << GameMode::Tabla << "27:m" << -1 << false;
}

void TestRules::isPlayable()
{
    QFETCH(GameMode, mode);
    QFETCH(QString, position);
    QFETCH(int, die);
    QFETCH(bool, expected);
    Engine e;
    setPosition(e, mode, position);
    QCOMPARE(e.isPlayable(die), expected);
}

void TestRules::startPositionsPlayEveryDie_data()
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
void TestRules::startPositionsPlayEveryDie()
{
    QFETCH(GameMode, mode);
    QFETCH(int, die);
    QFETCH(bool, fromTop);
    Engine e;
    e.setGameMode(mode);
    e.setupBoard();
    QVERIFY(e.isPlayable(die));
    QCOMPARE(e.canMove(24, die), fromTop);
}

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
