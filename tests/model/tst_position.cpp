// Positions as values: the starting positions, copying, comparing and hashing, mirroring into
// the partner's view, and moving checkers (hits, pins, entering, bearing off). Positions in
// the tables are written in the text notation of position.h; the expected ones are worked out
// by hand from the rules of each game.
#include "model/position.h"
#include "model/rules.h"
#include "modelrandom.h"

#include <QTest>
#include <climits>
#include <type_traits>

using namespace tabla::model;

Q_DECLARE_METATYPE(tabla::model::GameMode)
Q_DECLARE_METATYPE(tabla::model::Side)

namespace {

Position parse(const QString &text)
{
    return tabla::testsupport::parsePosition(text);
}

} // namespace

class TestPosition : public QObject
{
    Q_OBJECT

private slots:
    void isACompactValue();
    void startPositions_data();
    void startPositions();
    void readingRows();
    void pushRefusesWhatNoBoardHolds_data();
    void pushRefusesWhatNoBoardHolds();
    void equalityAndHash();
    void hashDoesNotDependOnTheWayThere();
    void hashOfTheStartIsStable();
    void mirrored_data();
    void mirrored();
    void mirroringRoundTripsOnRandomPositions();
    void applyMove_data();
    void applyMove();
    void applyPartnerMove_data();
    void applyPartnerMove();
    void partnerMovesOnRandomPositions();
    void pipCount();
    void targetRowOfAMove_data();
    void targetRowOfAMove();
    void mirrorRowOfThePartner_data();
    void mirrorRowOfThePartner();
};

void TestPosition::isACompactValue()
{
    static_assert(std::is_trivially_copyable_v<Position>);
    static_assert(sizeof(Position) <= 128);
    const Position a = Position::start(GameMode::Tabla);
    Position b = a;
    QCOMPARE(b, a);
    b.applyMove(24, 3);
    QVERIFY(b != a);
    QCOMPARE(a, Position::start(GameMode::Tabla)); // the copy moved, not the original
}

void TestPosition::startPositions_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QList<int>>("mine"); // pairs row, count
    QTest::addColumn<QList<int>>("partners");

    const QList<int> tablaMine { 24, 2, 13, 5, 8, 3, 6, 5 };
    const QList<int> tablaPartner { 12, 5, 17, 3, 19, 5, 1, 2 };
    QTest::newRow("Tabla") << GameMode::Tabla << tablaMine << tablaPartner;
    QTest::newRow("Chelebi starts like Tabla") << GameMode::Chelebi << tablaMine << tablaPartner;
    QTest::newRow("Gulbara: the partner half a board ahead")
        << GameMode::Gulbara << QList<int> { 24, 15 } << QList<int> { 12, 15 };
    QTest::newRow("Tapa: the partner opposite")
        << GameMode::Tapa << QList<int> { 24, 15 } << QList<int> { 1, 15 };
}

void TestPosition::startPositions()
{
    QFETCH(GameMode, mode);
    QFETCH(QList<int>, mine);
    QFETCH(QList<int>, partners);
    const Position pos = Position::start(mode);
    QCOMPARE(pos.mode(), mode);
    for (int row = 1; row <= RowCount; ++row) {
        const int m = mine.indexOf(row) % 2 == 0 ? mine.value(mine.indexOf(row) + 1) : 0;
        const int p
            = partners.indexOf(row) % 2 == 0 ? partners.value(partners.indexOf(row) + 1) : 0;
        QVERIFY2(pos.mineCount(row) == m && pos.partnerCount(row) == p,
            qPrintable(QStringLiteral("row %1: %2 mine, %3 partner's")
                           .arg(row)
                           .arg(pos.mineCount(row))
                           .arg(pos.partnerCount(row))));
    }
    QCOMPARE(pos.total(Side::Mine), 15);
    QCOMPARE(pos.total(Side::Partner), 15);
}

void TestPosition::readingRows()
{
    // A Tapa point with a partner checker pinned under two of mine, a lone checker of mine, a
    // checker of mine pinned under the partner's, and a tray.
    const Position pos = parse(QStringLiteral("tapa 10:pm2 7:m 4:mp3 mtray:m5"));
    QCOMPARE(pos.count(10), 3);
    QCOMPARE(pos.mineCount(10), 2);
    QCOMPARE(pos.partnerCount(10), 1);
    QCOMPARE(pos.top(10), Side::Mine);
    QCOMPARE(pos.pinned(10), Side::Partner);
    QCOMPARE(pos.sideAt(10, 1), Side::Partner);
    QCOMPARE(pos.sideAt(10, 2), Side::Mine);
    QCOMPARE(pos.sideAt(10, 3), Side::Mine);
    QCOMPARE(pos.sideAt(10, 4), Side::None);
    QCOMPARE(pos.top(4), Side::Partner);
    QCOMPARE(pos.pinned(4), Side::Mine);
    QVERIFY(pos.holdsMine(4)); // pinned, but there
    QCOMPARE(pos.top(7), Side::Mine);
    QCOMPARE(pos.pinned(7), Side::None);
    QCOMPARE(pos.top(5), Side::None);
    QCOMPARE(pos.count(5), 0);
    QVERIFY(!pos.holdsMine(5));
    QCOMPARE(pos.total(Side::Mine), 2 + 1 + 1 + 5);
    QCOMPARE(pos.total(Side::Partner), 1 + 3);
    // Rows are trusted inside (asserted); a row out of range is refused where it enters the
    // model, and the board stays as it was.
    for (int row : { -1, 0, 29, 1000 }) {
        Position copy = pos;
        QVERIFY2(!copy.push(row, Side::Mine), qPrintable(QString::number(row)));
        QVERIFY(!copy.moveMine(row, 5));
        QVERIFY(!copy.moveMine(10, row));
        QVERIFY(!copy.applyMove(row, 3));
        QVERIFY(!copy.applyPartnerMove(row, 5));
        QVERIFY(!copy.applyPartnerMove(mirrorRow(GameMode::Tapa, 4), row));
        QVERIFY(!canMove(copy, row, 3));
        QVERIFY(!canBearOff(copy, row, 3));
        QCOMPARE(copy, pos);
    }
    QVERIFY(pos.isValid());
    // The bit sets: rows holding mine (any slot), points topped by mine, points closed to me.
    QCOMPARE(pos.mineRows(), (1u << 10) | (1u << 7) | (1u << 4) | (1u << MyTray));
    QCOMPARE(pos.mineTopPoints(), (1u << 10) | (1u << 7));
    QCOMPARE(pos.blockedPoints(), 1u << 4);
    QVERIFY(!pos.hasWon(Side::Mine));
    QVERIFY(parse(QStringLiteral("tabla mtray:m15 1:p")).hasWon(Side::Mine));
}

void TestPosition::pushRefusesWhatNoBoardHolds_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("row");
    QTest::addColumn<Side>("side");
    QTest::addColumn<int>("n");

    QTest::newRow("row 0") << "tabla" << 0 << Side::Mine << 1;
    QTest::newRow("row 29") << "tabla" << 29 << Side::Mine << 1;
    QTest::newRow("no side") << "tabla" << 5 << Side::None << 1;
    QTest::newRow("no checker") << "tabla" << 5 << Side::Mine << 0;
    QTest::newRow("a 16th checker of mine") << "tabla 24:m15" << 5 << Side::Mine << 1;
    QTest::newRow("a 16th of the partner's") << "tabla 1:p10 2:p5" << 5 << Side::Partner << 1;
    QTest::newRow("a 17th checker on a row") << "tapa 5:pm15" << 5 << Side::Mine << 1;
    QTest::newRow("the partner's on my bar") << "tabla" << MyBar << Side::Partner << 1;
    QTest::newRow("mine on the partner's tray") << "tabla" << PartnerTray << Side::Mine << 1;
    QTest::newRow("Tabla has no pins") << "tabla 5:p" << 5 << Side::Mine << 1;
    QTest::newRow("Gulbara has no pins") << "gulbara 5:m" << 5 << Side::Partner << 1;
    QTest::newRow("two under the other side") << "tapa 5:p2" << 5 << Side::Mine << 1;
    QTest::newRow("a third layer") << "tapa 5:pm" << 5 << Side::Partner << 1;
}

void TestPosition::pushRefusesWhatNoBoardHolds()
{
    QFETCH(QString, before);
    QFETCH(int, row);
    QFETCH(Side, side);
    QFETCH(int, n);
    Position pos = parse(before);
    QVERIFY(!pos.push(row, side, n));
    QCOMPARE(pos, parse(before));
}

void TestPosition::equalityAndHash()
{
    const Position start = Position::start(GameMode::Tabla);
    Position same = Position::empty(GameMode::Tabla);
    // The same checkers put down in another order.
    same.push(1, Side::Partner, 2);
    same.push(6, Side::Mine, 5);
    same.push(19, Side::Partner, 5);
    same.push(8, Side::Mine, 3);
    same.push(17, Side::Partner, 3);
    same.push(13, Side::Mine, 5);
    same.push(12, Side::Partner, 5);
    same.push(24, Side::Mine, 2);
    QCOMPARE(same, start);
    QCOMPARE(same.hash(), start.hash());

    // Any one row changed, or the mode, makes another position with another hash.
    QSet<quint64> hashes { start.hash() };
    for (int row = 1; row <= RowCount; ++row) {
        for (Side side : { Side::Mine, Side::Partner }) {
            Position changed = start;
            if (!changed.push(row, side))
                continue;
            QVERIFY(changed != start);
            QVERIFY2(
                !hashes.contains(changed.hash()), qPrintable(QStringLiteral("row %1").arg(row)));
            hashes.insert(changed.hash());
        }
    }
    const Position chelebi = Position::start(GameMode::Chelebi);
    QVERIFY(chelebi != start); // the same checkers, another game
    QVERIFY(chelebi.hash() != start.hash());
    QVERIFY(Position::empty(GameMode::Tapa) != Position::empty(GameMode::Gulbara));
    QVERIFY(Position::empty(GameMode::Tapa).hash() != Position::empty(GameMode::Gulbara).hash());

    // A pin is part of the position: the same counts, the other side at the bottom.
    const Position pinnedMine = parse(QStringLiteral("tapa 5:mp"));
    const Position pinnedPartner = parse(QStringLiteral("tapa 5:pm"));
    QCOMPARE(pinnedMine.mineCount(5), pinnedPartner.mineCount(5));
    QVERIFY(pinnedMine != pinnedPartner);
    QVERIFY(pinnedMine.hash() != pinnedPartner.hash());
}

// The hash is kept up to date move by move; it must equal the hash of the same position set
// up from scratch, whatever moves led there.
void TestPosition::hashDoesNotDependOnTheWayThere()
{
    Position a = Position::start(GameMode::Tabla);
    QVERIFY(a.applyMove(24, 3));
    QVERIFY(a.applyMove(13, 5));
    Position b = Position::start(GameMode::Tabla);
    QVERIFY(b.applyMove(13, 5));
    QVERIFY(b.applyMove(24, 3));
    QCOMPARE(a, b);
    QCOMPARE(a.hash(), b.hash());
    QCOMPARE(a.hash(), parse(a.toText()).hash());

    // Random games, with hits, pins, entering and bearing off: mirroring twice builds the
    // position afresh, with its hash worked out from scratch.
    for (const Position &pos : tabla::testsupport::randomPositions(3000, 11)) {
        const Position fresh = pos.mirrored().mirrored();
        QCOMPARE(fresh.hash(), pos.hash());
        QCOMPARE(fresh, pos);
    }
}

// The hash must be the same in every build on every platform (positions are looked up by it
// in stored tables and logs). The value is what this build computes for the starting position
// of Tabla; if it changes, the keys or the way they are combined changed.
void TestPosition::hashOfTheStartIsStable()
{
    QCOMPARE(Position::start(GameMode::Tabla).hash(), Q_UINT64_C(0xca6586d7575ba692));
}

void TestPosition::mirrored_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<QString>("expected");

    // Every starting position is the same from both sides.
    QTest::newRow("Tabla start") << Position::start(GameMode::Tabla).toText()
                                 << Position::start(GameMode::Tabla).toText();
    QTest::newRow("Gulbara start") << Position::start(GameMode::Gulbara).toText()
                                   << Position::start(GameMode::Gulbara).toText();
    QTest::newRow("Tapa start") << Position::start(GameMode::Tapa).toText()
                                << Position::start(GameMode::Tapa).toText();
    // Points run 25 - r; bars and trays change sides: my 24 is the partner's 1, the partner's
    // 3 is my 22, my bar is its partner bar, the partner's tray my tray.
    QTest::newRow("Tabla bars and trays") << "tabla 24:m2 3:p mbar:m ptray:p4"
                                          << "tabla 22:m 1:p2 mtray:m4 pbar:p";
    // Gulbara: half a board on, r +- 12.
    QTest::newRow("Gulbara") << "gulbara 24:m3 13:m 12:p2 1:p"
                             << "gulbara 24:m2 13:m 12:p3 1:p";
    // A pin stays a pin, of the other side: under the partner's three on 5 lies a checker of
    // mine; on the partner's copy that point is 20 and the pinned checker is its partner's.
    QTest::newRow("Tapa pins") << "tapa 5:pm3 20:mp"
                               << "tapa 20:mp3 5:pm";
}

void TestPosition::mirrored()
{
    QFETCH(QString, position);
    QFETCH(QString, expected);
    const Position pos = parse(position);
    QCOMPARE(pos.mirrored().toText(), expected);
    QCOMPARE(pos.mirrored().mirrored(), pos);
}

void TestPosition::mirroringRoundTripsOnRandomPositions()
{
    for (const Position &pos : tabla::testsupport::randomPositions(3000, 12)) {
        const Position m = pos.mirrored();
        QCOMPARE(m.mirrored(), pos);
        QCOMPARE(m.total(Side::Mine), pos.total(Side::Partner));
        QCOMPARE(m.pipCount(Side::Mine), pos.pipCount(Side::Partner));
        for (int row = 1; row <= RowCount; ++row) {
            const int there = mirrorRow(pos.mode(), row);
            QCOMPARE(m.mineCount(there), pos.partnerCount(row));
            QCOMPARE(m.partnerCount(there), pos.mineCount(row));
        }
    }
}

void TestPosition::applyMove_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("die");
    QTest::addColumn<QString>("after"); // empty: refused, nothing changes

    QTest::newRow("onto an empty point") << "tabla 24:m2" << 24 << 3 << "tabla 24:m 21:m";
    QTest::newRow("onto my own point") << "tabla 24:m 21:m" << 24 << 3 << "tabla 21:m2";
    QTest::newRow("Tabla hits a lone partner checker")
        << "tabla 24:m 21:p" << 24 << 3 << "tabla 21:m pbar:p";
    QTest::newRow("Chelebi hits as Tabla")
        << "chelebi 24:m 21:p pbar:p" << 24 << 3 << "chelebi 21:m pbar:p2";
    QTest::newRow("Tapa pins instead of hitting") << "tapa 24:m 21:p" << 24 << 3 << "tapa 21:pm";
    QTest::newRow("Tapa: onto mine over a pinned checker")
        << "tapa 24:m 21:pm" << 24 << 3 << "tapa 21:pm2";
    QTest::newRow("Tapa: the last one leaving frees the pinned checker")
        << "tapa 21:pm" << 21 << 1 << "tapa 21:p 20:m";
    QTest::newRow("Tapa: one of two leaving keeps the pin")
        << "tapa 21:pm2" << 21 << 1 << "tapa 21:pm 20:m";
    QTest::newRow("entering from the bar")
        << "tabla mbar:m 10:m" << MyBar << 3 << "tabla 22:m 10:m";
    QTest::newRow("entering hits")
        << "tabla mbar:m2 19:p" << MyBar << 6 << "tabla 19:m mbar:m pbar:p";
    QTest::newRow("bearing off with the exact die")
        << "tabla 3:m 2:m" << 3 << 3 << "tabla 2:m mtray:m";
    QTest::newRow("bearing off with a higher die")
        << "tabla 3:m 2:m mtray:m4" << 3 << 6 << "tabla 2:m mtray:m5";
    // Moving is not judging: the rules are canMove's (here a checker is still outside).
    QTest::newRow("the rules are not asked") << "tabla 24:m 3:m" << 3 << 5 << "tabla 24:m mtray:m";

    QTest::newRow("refused: onto two partner checkers") << "tabla 24:m 21:p2" << 24 << 3 << "";
    QTest::newRow("refused: the partner's point") << "tabla 10:p2" << 10 << 3 << "";
    QTest::newRow("refused: an empty row") << "tabla 10:m" << 11 << 3 << "";
    QTest::newRow("refused: a pinned checker") << "tapa 10:mp" << 10 << 3 << "";
    QTest::newRow("refused: onto the partner over a pinned one")
        << "tapa 24:m 21:mp" << 24 << 3 << "";
    QTest::newRow("refused: from my tray") << "tabla mtray:m" << MyTray << 3 << "";
    QTest::newRow("refused: die 0") << "tabla 10:m" << 10 << 0 << "";
    QTest::newRow("refused: die 7") << "tabla 10:m" << 10 << 7 << "";
    QTest::newRow("refused: row 0") << "tabla 10:m" << 0 << 3 << "";
}

void TestPosition::applyMove()
{
    QFETCH(QString, before);
    QFETCH(int, from);
    QFETCH(int, die);
    QFETCH(QString, after);
    Position pos = parse(before);
    const bool done = pos.applyMove(from, die);
    QCOMPARE(done, !after.isEmpty());
    QCOMPARE(pos.toText(), done ? after : before);
    QCOMPARE(pos.total(Side::Mine), parse(before).total(Side::Mine));
    QCOMPARE(pos.total(Side::Partner), parse(before).total(Side::Partner));
}

void TestPosition::applyPartnerMove_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("from"); // in the partner's own numbering
    QTest::addColumn<int>("to");
    QTest::addColumn<QString>("after");

    // The partner's 24 is my 1, its 18 my 7.
    QTest::newRow("Tabla: 24 to 18 is my 1 to 7") << "tabla 1:p2" << 24 << 18 << "tabla 7:p 1:p";
    QTest::newRow("Tabla: the partner hits mine to my bar")
        << "tabla 7:m 1:p" << 24 << 18 << "tabla 7:p mbar:m";
    QTest::newRow("Tabla: entering from its bar (my pbar) on its 22 (my 3)")
        << "tabla pbar:p" << MyBar << 22 << "tabla 3:p";
    QTest::newRow("Tabla: bearing off from its 3 (my 22) to its tray (my ptray)")
        << "tabla 22:p" << 3 << MyTray << "tabla ptray:p";
    QTest::newRow("Tapa: the partner pins mine") << "tapa 7:m 1:p" << 24 << 18 << "tapa 7:mp";
    // Gulbara: its 24 is my 12, its 20 my 8; its 10 my 22, its 4 my 16.
    QTest::newRow("Gulbara: 24 to 20 is my 12 to 8")
        << "gulbara 12:p15" << 24 << 20 << "gulbara 12:p14 8:p";
    QTest::newRow("Gulbara: 10 to 4 is my 22 to 16") << "gulbara 22:p" << 10 << 4 << "gulbara 16:p";
    QTest::newRow("Gulbara: bearing off from its 5 (my 17)")
        << "gulbara 17:p" << 5 << MyTray << "gulbara ptray:p";
}

void TestPosition::applyPartnerMove()
{
    QFETCH(QString, before);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QString, after);
    Position pos = parse(before);
    QVERIFY(pos.applyPartnerMove(from, to));
    QCOMPARE(pos.toText(), after);
    // The same as the partner's copy moving it and the result mirrored back.
    Position there = parse(before).mirrored();
    QVERIFY(there.moveMine(from, to));
    QCOMPARE(there.mirrored(), pos);
}

// A partner's move made here must leave exactly what the partner's copy makes of it, mirrored
// back (which also builds the derived bit sets and the hash afresh).
void TestPosition::partnerMovesOnRandomPositions()
{
    tabla::testsupport::Dice dice(13);
    int hits = 0;
    for (const Position &pos : tabla::testsupport::randomPositions(3000, 14)) {
        const int die = dice.die();
        const Position there = pos.mirrored();
        const int from = tabla::testsupport::randomMoveRow(there, die, dice);
        if (from == 0)
            continue;
        Position theirs = there;
        QVERIFY(theirs.applyMove(from, die));
        Position here = pos;
        QVERIFY(here.applyPartnerMove(from, targetRow(from, die)));
        QCOMPARE(here, theirs.mirrored());
        hits += here.mineCount(MyBar) > pos.mineCount(MyBar) ? 1 : 0;
    }
    QVERIFY2(hits > 50, "the random games should hit often");
}

void TestPosition::pipCount()
{
    // Mine: 24 + 2 * 3 + 25 for the bar; the partner's (Tabla, moving up): from its side row 1
    // is 24 pips away, row 20 five, its bar 25.
    const Position tabla = parse(QStringLiteral("tabla 24:m 3:m2 mbar:m 1:p 20:p pbar:p mtray:m"));
    QCOMPARE(tabla.pipCount(Side::Mine), 24 + 6 + 25);
    QCOMPARE(tabla.pipCount(Side::Partner), 24 + 5 + 25);
    // Gulbara: the partner runs 12..1 and then 24..13: row 12 is 24 pips from home, row 13 one.
    const Position gulbara = parse(QStringLiteral("gulbara 12:p2 13:p 24:m"));
    QCOMPARE(gulbara.pipCount(Side::Partner), 24 + 24 + 1);
    QCOMPARE(Position::start(GameMode::Tabla).pipCount(Side::Mine), 167);
    QCOMPARE(Position::start(GameMode::Tabla).pipCount(Side::Partner), 167);
}

void TestPosition::targetRowOfAMove_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("die");
    QTest::addColumn<int>("to");

    QTest::newRow("3 with 5 bears off") << 3 << 5 << MyTray;
    QTest::newRow("6 with 6 bears off") << 6 << 6 << MyTray;
    QTest::newRow("7 with 6 lands on 1") << 7 << 6 << 1;
    QTest::newRow("1 with 1 bears off") << 1 << 1 << MyTray;
    QTest::newRow("24 with 1") << 24 << 1 << 23;
    QTest::newRow("bar with 6 enters on 19") << MyBar << 6 << 19;
    QTest::newRow("bar with 1 enters on 24") << MyBar << 1 << 24;
    // Not a row or not a die: no row.
    QTest::newRow("row 0") << 0 << 3 << 0;
    QTest::newRow("row 29") << 29 << 3 << 0;
    QTest::newRow("row -4") << -4 << 3 << 0;
    QTest::newRow("die 0") << 5 << 0 << 0;
    QTest::newRow("die 7") << 10 << 7 << 0;
    QTest::newRow("die -1") << 5 << -1 << 0;
    QTest::newRow("bar with die 0") << MyBar << 0 << 0;
    QTest::newRow("bar with die 7") << MyBar << 7 << 0;
}

void TestPosition::targetRowOfAMove()
{
    QFETCH(int, from);
    QFETCH(int, die);
    QFETCH(int, to);
    QCOMPARE(targetRow(from, die), to);
}

void TestPosition::mirrorRowOfThePartner_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<int>("sent"); // a row as the partner's copy numbers it
    QTest::addColumn<int>("here"); // the same place on this copy's board

    // The worked examples: Tabla 24 -> 18 is 1 -> 7, 27 -> 22 is 26 -> 3, 3 -> 28 is
    // 22 -> 25; Gulbara 24 -> 20 is 12 -> 8, 10 -> 4 is 22 -> 16, 5 -> 28 is 17 -> 25.
    QTest::newRow("Tabla 24") << GameMode::Tabla << 24 << 1;
    QTest::newRow("Tabla 18") << GameMode::Tabla << 18 << 7;
    QTest::newRow("Tabla 22") << GameMode::Tabla << 22 << 3;
    QTest::newRow("Tabla 3") << GameMode::Tabla << 3 << 22;
    QTest::newRow("Tabla bar") << GameMode::Tabla << MyBar << PartnerBar;
    QTest::newRow("Tabla tray") << GameMode::Tabla << MyTray << PartnerTray;
    QTest::newRow("Tabla partner bar") << GameMode::Tabla << PartnerBar << MyBar;
    QTest::newRow("Tabla partner tray") << GameMode::Tabla << PartnerTray << MyTray;
    QTest::newRow("Gulbara 24") << GameMode::Gulbara << 24 << 12;
    QTest::newRow("Gulbara 20") << GameMode::Gulbara << 20 << 8;
    QTest::newRow("Gulbara 10") << GameMode::Gulbara << 10 << 22;
    QTest::newRow("Gulbara 4") << GameMode::Gulbara << 4 << 16;
    QTest::newRow("Gulbara 5") << GameMode::Gulbara << 5 << 17;
    QTest::newRow("Gulbara 12") << GameMode::Gulbara << 12 << 24;
    QTest::newRow("Gulbara 13") << GameMode::Gulbara << 13 << 1;
    QTest::newRow("Gulbara tray") << GameMode::Gulbara << MyTray << PartnerTray;
    QTest::newRow("Tapa 1") << GameMode::Tapa << 1 << 24;
    QTest::newRow("Tapa 18") << GameMode::Tapa << 18 << 7;
    QTest::newRow("Tapa tray") << GameMode::Tapa << MyTray << PartnerTray;
    QTest::newRow("Chelebi bar") << GameMode::Chelebi << MyBar << PartnerBar;
    QTest::newRow("Chelebi tray") << GameMode::Chelebi << MyTray << PartnerTray;
    // Values that are not rows: no row.
    QTest::newRow("Tabla 0") << GameMode::Tabla << 0 << 0;
    QTest::newRow("Tabla 29") << GameMode::Tabla << 29 << 0;
    QTest::newRow("Tabla -1") << GameMode::Tabla << -1 << 0;
    QTest::newRow("Tapa 30") << GameMode::Tapa << 30 << 0;
    QTest::newRow("Gulbara 0") << GameMode::Gulbara << 0 << 0;
    QTest::newRow("Gulbara -12") << GameMode::Gulbara << -12 << 0;
    QTest::newRow("Gulbara 29") << GameMode::Gulbara << 29 << 0;
    QTest::newRow("Gulbara INT_MAX") << GameMode::Gulbara << INT_MAX << 0;
    QTest::newRow("Gulbara INT_MIN") << GameMode::Gulbara << INT_MIN << 0;
}

void TestPosition::mirrorRowOfThePartner()
{
    QFETCH(GameMode, mode);
    QFETCH(int, sent);
    QFETCH(int, here);
    QCOMPARE(mirrorRow(mode, sent), here);
    // The mapping is its own inverse.
    if (here != 0)
        QCOMPARE(mirrorRow(mode, here), sent);
}

QTEST_APPLESS_MAIN(TestPosition)
#include "tst_position.moc"
