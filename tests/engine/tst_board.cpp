// The board of checker ids: reading rows, the starting positions laid out as ids, and the
// test helper that finds a board of ids out of order. Expected values are the starting
// positions with ids handed out in row order, and hand analysis of each position.
#include "boardfixture.h"
#include "engine/engine.h"
#include "enginechecks.h"
#include "modelrandom.h"

#include <QTest>
#include <climits>
#include <map>

using namespace tabla;
using namespace tabla::testsupport;

// QTest columns store their values in QVariant, so GameMode needs a metatype before
// addColumn<GameMode> and QFETCH(GameMode, ...) work. The macro has to stand at global scope,
// outside the namespace.
Q_DECLARE_METATYPE(tabla::GameMode)

namespace {

// "24=1,2 6=3,4" -> {24: [1, 2], 6: [3, 4]}
std::map<int, QList<int>> parseRows(const QString &rows)
{
    // Keyed by row, so a row named twice keeps only its last list, and a row that is not named is
    // simply absent; setupBoard reads an absent row as an expected empty one.
    std::map<int, QList<int>> result;
    // SkipEmptyParts lets doubled or trailing spaces pass, and an empty string gives an empty map.
    // Each entry must contain '=', since parts[1] is read without a check.
    for (const QString &entry : rows.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(QLatin1Char('='));
        QList<int> ids;
        for (const QString &id : parts[1].split(QLatin1Char(',')))
            ids.append(id.toInt());
        result[parts[0].toInt()] = ids;
    }
    return result;
}

QString idList(int first, int last)
{
    QStringList ids;
    for (int id = first; id <= last; ++id)
        ids.append(QString::number(id));
    return ids.join(QLatin1Char(','));
}

// A new game hands out the ids row by row in the order 24, 6, 8, 13, 12, 17, 19, 1.
const QString TablaStart
    = QStringLiteral("24=1,2 6=3,4,5,6,7 8=8,9,10 13=11,12,13,14,15 12=16,17,18,19,20 17=21,22,23 "
                     "19=24,25,26,27,28 1=29,30");

} // namespace

class TestBoard : public QObject
{
    Q_OBJECT

private slots:
    void freshEngineHasEmptyBoardAndTabla();

    void topCheckerAndCount_data();
    void topCheckerAndCount();

    void topAndCountOnEverySlot();

    void rowOfChecker_data();
    void rowOfChecker();

    void setupBoard_data();
    void setupBoard();
    void setupBoardKeepsRectangles();
    void partnerStartSeenThroughMapping_data();
    void partnerStartSeenThroughMapping();

    void faultyBoards_data();
    void faultyBoards();

    void movesOnTheIdsAsOnThePosition();

    void positionInTextNotationLaidOut_data();
    void positionInTextNotationLaidOut();
};

void TestBoard::freshEngineHasEmptyBoardAndTabla()
{
    Engine e;
    QCOMPARE(e.gameMode(), GameMode::Tabla);
    for (int row = 1; row <= RowCount; ++row) {
        QCOMPARE(e.checkerCount(row), 0);
        QCOMPARE(e.topChecker(row), 0);
    }
    for (int id = 1; id <= CheckerIdCount; ++id)
        QCOMPARE(e.rowOfChecker(id), 0);
    // Before the first game is set up an empty board is sound.
    QCOMPARE(boardFault(e), QString());
}

void TestBoard::topCheckerAndCount_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("count");

    QTest::newRow("empty row") << "6:mm" << 5 << 0 << 0;
    QTest::newRow("one local checker") << "5:m" << 5 << 1 << 1;
    QTest::newRow("three partner checkers") << "19:ppp" << 19 << 18 << 3;
    // Ids: partner 16 in slot 1, local 1 and 2 above it.
    QTest::newRow("pinned partner under two local") << "5:pmm" << 5 << 2 << 3;
    QTest::newRow("pinned local under a partner") << "5:mp" << 5 << 16 << 2;
    QTest::newRow("full row of 16") << "1:pmmmmmmmmmmmmmmm" << 1 << 15 << 16;
    QTest::newRow("my tray") << "28:mmm" << 28 << 3 << 3;
    QTest::newRow("partner tray") << "25:pp" << 25 << 17 << 2;
    QTest::newRow("my bar") << "27:m" << 27 << 1 << 1;
    // Values that are not rows are a fault of the caller (asserted in debug builds).
}

void TestBoard::topCheckerAndCount()
{
    QFETCH(QString, position);
    QFETCH(int, row);
    QFETCH(int, top);
    QFETCH(int, count);
    Engine e;
    layOutPictures(e, GameMode::Tapa, position);
    QCOMPARE(e.topChecker(row), top);
    QCOMPARE(e.checkerCount(row), count);
}

// Rows are read a word at a time; every slot must still be seen on its own, with ids of
// either side and values that are no ids at all.
void TestBoard::topAndCountOnEverySlot()
{
    Engine e;
    // Points at both ends and in the middle of the board, then the first and the last of the four
    // rows for trays and bars.
    for (int row : { 1, 13, 24, 25, 28 }) {
        for (int s = 1; s <= SlotCount; ++s) {
            // 1 and 15 are the ends of my ids, 16 and 30 the ends of the partner's. 128 and 255
            // have the high bit of the byte set, which a signed comparison or a carry between the
            // bytes of a word could get wrong.
            for (int value : { 1, 15, 16, 30, 128, 255 }) {
                // Clearing belongs in the innermost loop: the 7 written into slot 1 during the
                // previous pass would otherwise make the first count 2 instead of 1.
                clearBoard(e);
                e.setSlot(row, s, quint8(value));
                QCOMPARE(e.topChecker(row), value);
                QCOMPARE(e.checkerCount(row), 1);
                // Something lower down does not change the top; the count is of all slots.
                if (s > 1) {
                    // For s = 1 this write would replace the very value under test, hence the
                    // condition around it.
                    e.setSlot(row, 1, 7);
                    QCOMPARE(e.topChecker(row), value);
                    QCOMPARE(e.checkerCount(row), 2);
                }
                // A read that runs over the edge of its row would show up in the neighbour. Row 1
                // is paired with row 2, because row 0 reads as empty whatever it holds and would
                // prove nothing.
                QCOMPARE(e.checkerCount(row == 1 ? 2 : row - 1), 0);
            }
        }
        // Every slot taken, with the top in slot 16 and slot 8 at a word's edge.
        for (int s = 1; s <= SlotCount; ++s)
            e.setSlot(row, s, quint8(s == 8 ? 200 : s + 10));
        // Slot 16 holds 16 + 10 = 26 while slot 8 holds 200, so the top must be found by its place
        // and not by the largest value. No clearing is needed first, as the loop overwrites all
        // sixteen slots.
        QCOMPARE(e.topChecker(row), 26);
        QCOMPARE(e.checkerCount(row), 16);
    }
}

void TestBoard::rowOfChecker_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("row");

    QTest::newRow("empty board, id 1") << "" << 1 << 0;
    QTest::newRow("empty board, id 30") << "" << 30 << 0;
    QTest::newRow("local checker pinned in slot 1") << "7:mp" << 1 << 7;
    QTest::newRow("partner checker on top") << "7:mp" << 16 << 7;
    QTest::newRow("my tray") << "28:m" << 1 << 28;
    QTest::newRow("partner bar") << "26:p" << 16 << 26;
    // The same id on two rows breaks the board's rules, but the search still has a fixed answer:
    // it reports row 1, not row 24.
    QTest::newRow("lowest row first") << "1=4 24=4" << 4 << 1;
    QTest::newRow("row 0 is not searched") << "0=5" << 5 << 0;
    // An id that is not 1..30 lies on no row; 0 must not match an empty slot, and a
    // large id must not wrap around to a small one.
    QTest::newRow("id 0 matches no empty slot") << "1:m" << 0 << 0;
    // The value 31 really is in a slot of row 1 here, so the answer 0 must come from the check of
    // the id and not from a failed search.
    QTest::newRow("id 31") << "1=31" << 31 << 0;
    QTest::newRow("id -1") << "1:m" << -1 << 0;
    QTest::newRow("id 256 does not wrap to 0") << "1:m" << 256 << 0;
    // Cut down to a byte, 257 becomes 1, and id 1 does lie on row 1; a search without a range
    // check would answer 1.
    QTest::newRow("id 257 does not wrap to 1") << "1:m" << 257 << 0;
}

void TestBoard::rowOfChecker()
{
    QFETCH(QString, position);
    QFETCH(int, id);
    QFETCH(int, row);
    Engine e;
    layOutPictures(e, GameMode::Tapa, position);
    QCOMPARE(e.rowOfChecker(id), row);
}

void TestBoard::setupBoard_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Tabla") << GameMode::Tabla << TablaStart;
    QTest::newRow("Chelebi") << GameMode::Chelebi << TablaStart;
    QTest::newRow("Gulbara") << GameMode::Gulbara
                             << QStringLiteral("24=%1 12=%2").arg(idList(1, 15), idList(16, 30));
    QTest::newRow("Tapa") << GameMode::Tapa
                          << QStringLiteral("24=%1 1=%2").arg(idList(1, 15), idList(16, 30));
}

void TestBoard::setupBoard()
{
    QFETCH(GameMode, mode);
    QFETCH(QString, expected);

    Engine e;
    // A board left over from another game: every slot of every row taken, trays and bars
    // included. setupBoard must empty all of it.
    for (int row = 0; row <= RowCount; ++row) {
        for (int s = 1; s <= SlotCount; ++s)
            e.setSlot(row, s, quint8((row + s) % CheckerIdCount + 1));
    }
    e.setGameMode(mode);
    e.setupBoard();

    const std::map<int, QList<int>> rows = parseRows(expected);
    for (int row = 1; row <= RowCount; ++row) {
        const auto it = rows.find(row);
        const QList<int> want = it == rows.end() ? QList<int>() : it->second;
        QVERIFY2(rowIds(e, row) == want, qPrintable(QStringLiteral("row %1").arg(row)));
        // Nothing above the stack.
        for (int s = int(want.size()) + 1; s <= SlotCount; ++s)
            QCOMPARE(int(e.board()[row].slot(s)), 0);
    }
    for (int row = PartnerTray; row <= MyTray; ++row)
        QCOMPARE(e.checkerCount(row), 0);
    QCOMPARE(boardFault(e), QString());
    QCOMPARE(e.gameMode(), mode);
    QCOMPARE(e.position(), model::Position::start(mode));
}

void TestBoard::setupBoardKeepsRectangles()
{
    Engine e;
    // A row's rectangle is kept in the same BoardRow as its slots, so emptying a row by assigning
    // a fresh BoardRow would wipe the geometry too. Row 28 is included because trays are cleared
    // along with the points.
    e.setUpBoardRow(7, [](BoardRow &r) {
        r.left = 111;
        r.right = 140;
        r.baseY = 430;
        r.farY = 250;
    });
    e.setUpBoardRow(28, [](BoardRow &r) { r.left = 222; });
    e.setupBoard();
    QCOMPARE(e.board()[7].left, 111);
    QCOMPARE(e.board()[7].right, 140);
    QCOMPARE(e.board()[7].baseY, 430);
    QCOMPARE(e.board()[7].farY, 250);
    QCOMPARE(e.board()[28].left, 222);
}

void TestBoard::partnerStartSeenThroughMapping_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::newRow("Tabla") << GameMode::Tabla;
    QTest::newRow("Gulbara") << GameMode::Gulbara;
    QTest::newRow("Tapa") << GameMode::Tapa;
    QTest::newRow("Chelebi") << GameMode::Chelebi;
}

// The partner's copy builds the same position in its own view; mapped into ours, every
// row where it keeps its own checkers must be a row of our board that holds as many of
// the partner's checkers.
void TestBoard::partnerStartSeenThroughMapping()
{
    QFETCH(GameMode, mode);
    Engine e;
    e.setGameMode(mode);
    e.setupBoard();
    int mapped = 0;
    for (int row = 1; row <= 24; ++row) {
        const int count = e.checkerCount(row);
        if (count == 0 || !isMine(e.topChecker(row)))
            continue;
        const int local = model::mirrorRow(mode, row);
        QVERIFY2(isValidRow(local), qPrintable(QString::number(row)));
        QCOMPARE(e.checkerCount(local), count);
        QVERIFY(isPartners(e.board()[local].slot(1)));
        QVERIFY(isPartners(e.topChecker(local)));
        mapped += count;
    }
    QCOMPARE(mapped, 15);
}

void TestBoard::faultyBoards_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QString>("change"); // rows replaced after setupBoard
    QTest::addColumn<QString>("fault"); // a word of the description, empty when sound

    const QString tapa14 = idList(1, 14);
    const QString tapa13 = idList(1, 13);
    const QString partner17 = idList(17, 30);

    QTest::newRow("start position") << GameMode::Tabla << ""
                                    << "";
    QTest::newRow("hit checker on my bar") << GameMode::Tabla << "24=2 27=1"
                                           << "";
    QTest::newRow("borne-off checker in my tray") << GameMode::Tabla << "24=2 28=1"
                                                  << "";
    QTest::newRow("partner's on its bar and tray")
        << GameMode::Tabla << "1=29 12=16,17,18 26=19 25=20,30"
        << "";
    QTest::newRow("Tapa pinned partner under local")
        << GameMode::Tapa << QStringLiteral("24=%1 5=16,15 1=%2").arg(tapa14, partner17) << "";
    QTest::newRow("Tapa pinned local under partner")
        << GameMode::Tapa << QStringLiteral("24=%1 5=15,16 1=%2").arg(tapa14, partner17) << "";

    QTest::newRow("empty slot under a checker") << GameMode::Tabla << "24=1,0,2"
                                                << "empty slot";
    QTest::newRow("id on two rows") << GameMode::Tabla << "5=1"
                                    << "and on row";
    QTest::newRow("id on no row") << GameMode::Tabla << "24=1"
                                  << "no row";
    QTest::newRow("invalid id 31") << GameMode::Tabla << "24=1,2,31"
                                   << "invalid id";
    QTest::newRow("partner checker in my tray") << GameMode::Tabla << "1=29 28=30"
                                                << "no position";
    QTest::newRow("partner checker on my bar") << GameMode::Tabla << "1=29 27=30"
                                               << "no position";
    QTest::newRow("local checker in partner tray") << GameMode::Tabla << "24=1 25=2"
                                                   << "no position";
    QTest::newRow("local checker on partner bar") << GameMode::Tabla << "24=1 26=2"
                                                  << "no position";
    QTest::newRow("both sides on a Tabla point") << GameMode::Tabla << "24=1 12=16,17,18,19,20,2"
                                                 << "no position";
    QTest::newRow("pinned checker in Gulbara")
        << GameMode::Gulbara << QStringLiteral("24=%1 12=15,%2").arg(tapa14, idList(16, 30))
        << "no position";
    QTest::newRow("Tapa pinned checker above slot 1")
        << GameMode::Tapa << QStringLiteral("24=%1 5=14,16,15 1=%2").arg(tapa13, partner17)
        << "no position";
    QTest::newRow("Tapa two partner under local")
        << GameMode::Tapa << QStringLiteral("24=%1 5=16,17,15 1=%2").arg(tapa14, idList(18, 30))
        << "no position";
    QTest::newRow("checker in the unused row 0") << GameMode::Tabla << "0=1 24=2"
                                                 << "row 0";
}

void TestBoard::faultyBoards()
{
    QFETCH(GameMode, mode);
    QFETCH(QString, change);
    QFETCH(QString, fault);
    Engine e;
    e.setGameMode(mode);
    e.setupBoard();
    overwriteRows(e, change);
    const QString found = pictureFault(e);
    if (fault.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(fault), qPrintable(QStringLiteral("got \"%1\"").arg(found)));
}

// Each random move of either side, made by the engine (its game, and the pictures following)
// and by the model on the position, leaves the same position, hits and Tapa pins included.
void TestBoard::movesOnTheIdsAsOnThePosition()
{
    Engine e;
    Dice dice(32);
    int hitsOrPins = 0;
    for (const model::Position &pos : randomPositions(4000, 33)) {
        const int die = dice.die();
        // The local player.
        if (const int from = randomMoveRow(pos, die, dice)) {
            e.setPosition(pos);
            e.moveAtOnce(from, model::targetRow(from, die), true);
            model::Position moved = pos;
            QVERIFY(moved.applyMove(from, die));
            QVERIFY2(boardFault(e).isEmpty(), qPrintable(pos.toText() + boardFault(e)));
            QCOMPARE(e.position(), moved);
            hitsOrPins
                += moved.partnerCount(model::PartnerBar) > pos.partnerCount(model::PartnerBar)
                    || moved.pinned(model::targetRow(from, die)) != model::Side::None
                ? 1
                : 0;
        }
        // The partner, with its rows as its copy sends them.
        const model::Position there = pos.mirrored();
        if (const int from = randomMoveRow(there, die, dice)) {
            const int to = model::targetRow(from, die);
            e.setPosition(pos);
            e.moveAtOnce(
                model::mirrorRow(pos.mode(), from), model::mirrorRow(pos.mode(), to), false);
            model::Position moved = pos;
            QVERIFY(moved.applyPartnerMove(from, to));
            QVERIFY2(boardFault(e).isEmpty(), qPrintable(pos.toText() + boardFault(e)));
            QCOMPARE(e.position(), moved);
        }
    }
    QVERIFY(hitsOrPins > 100);
}

QTEST_GUILESS_MAIN(TestBoard)
void TestBoard::positionInTextNotationLaidOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QList<int>>("ids");
    // Ids are handed out in row order from row 1 up, slot 1 first: mine from 1, the
    // partner's from 16.
    QTest::newRow("Tabla start, row 13")
        << QStringLiteral("tabla 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2") << 13
        << QList<int> { 9, 10, 11, 12, 13 };
    QTest::newRow("Tapa pin: partner under two of mine")
        << QStringLiteral("tapa 24:m13 5:pm2 1:p14") << 5 << QList<int> { 30, 1, 2 };
    QTest::newRow("bars and trays") << QStringLiteral("tabla 3:m 12:p13 ptray:p2 mbar:m mtray:m13")
                                    << MyBar << QList<int> { 2 };
}

void TestBoard::positionInTextNotationLaidOut()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QList<int>, ids);
    QString error;
    const auto pos = model::Position::fromText(text, &error);
    QVERIFY2(pos, qPrintable(error));
    Engine e;
    e.drawBoard();
    e.setPosition(*pos);
    QCOMPARE(rowIds(e, row), ids);
    QCOMPARE(e.gameMode(), pos->mode());
    QVERIFY2(boardFault(e).isEmpty(), qPrintable(boardFault(e)));
    // The board holds the same position again.
    QCOMPARE(e.position(), pos);
}

#include "tst_board.moc"
