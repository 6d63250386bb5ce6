// The model held against the current engine on thousands of positions from random games of
// all four games: the same answer to every legality question for every row and die, the same
// board after every move of either side, and the same row numbers.
#include "model/rules.h"
#include "modelengine.h"
#include "modelrandom.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;
namespace model = tabla::model;

class TestAgainstEngine : public QObject
{
    Q_OBJECT

private slots:
    void startPositionsAsSetUp();
    void legalityAsTheEngine();
    void movesAsTheEngine();
    void rowNumbersAsTheEngine();
};

void TestAgainstEngine::startPositionsAsSetUp()
{
    Engine e;
    for (GameMode mode : { GameMode::Tabla, GameMode::Gulbara, GameMode::Tapa, GameMode::Chelebi }) {
        e.setGameMode(mode);
        e.setupBoard();
        const std::optional<model::Position> read = readBack(e);
        QVERIFY(read);
        QCOMPARE(*read, model::Position::start(model::GameMode(int(mode))));
    }
}

void TestAgainstEngine::legalityAsTheEngine()
{
    Engine e;
    int positions = 0;
    int playable = 0;
    for (const model::Position &pos : randomPositions(6000, 31)) {
        layOut(e, pos);
        QVERIFY2(e.checkBoardInvariants().isEmpty(), qPrintable(e.checkBoardInvariants()));
        for (int die = 0; die <= 7; ++die) {
            // The message is built only for a disagreement: these checks run millions of times.
            const auto disagree = [&](const char *question, int row) {
                QFAIL(qPrintable(QStringLiteral("%1 differs: %2, row %3, die %4")
                                     .arg(QLatin1String(question), pos.toText())
                                     .arg(row)
                                     .arg(die)));
            };
            quint32 rows = 0;
            for (int row = -1; row <= model::RowCount + 1; ++row) {
                const bool can = model::canMove(pos, row, die);
                if (can != e.canMove(row, die))
                    return disagree("canMove", row);
                if (model::canBearOff(pos, row, die) != e.canBearOff(row, die))
                    return disagree("canBearOff", row);
                if (can)
                    rows |= 1u << row;
            }
            if (model::movableRows(pos, die) != rows)
                return disagree("movableRows", 0);
            if (model::canEnter(pos, die) != e.canEnter(die))
                return disagree("canEnter", model::MyBar);
            if (model::isPlayable(pos, die) != e.isPlayable(die))
                return disagree("isPlayable", 0);
            playable += e.isPlayable(die) ? 1 : 0;
        }
        ++positions;
    }
    // The sample must hold both answers often enough to mean something.
    QVERIFY2(playable > positions && playable < positions * 6,
        qPrintable(
            QStringLiteral("%1 playable dice in %2 positions").arg(playable).arg(positions)));
}

// Each random move of either side, made by the engine's applyMove on its board and by the
// model on the position, leaves the same board.
void TestAgainstEngine::movesAsTheEngine()
{
    Engine e;
    Dice dice(32);
    int hitsOrPins = 0;
    for (const model::Position &pos : randomPositions(4000, 33)) {
        const int die = dice.die();
        // The local player.
        if (const int from = randomMoveRow(pos, die, dice)) {
            layOut(e, pos);
            e.restoreMove(from, Engine::targetRow(from, die), true);
            e.applyMove();
            model::Position moved = pos;
            QVERIFY(moved.applyMove(from, die));
            const std::optional<model::Position> board = readBack(e);
            QVERIFY2(board, qPrintable(pos.toText()));
            QCOMPARE(*board, moved);
            hitsOrPins
                += moved.partnerCount(model::PartnerBar) > pos.partnerCount(model::PartnerBar)
                    || moved.pinned(e.animation().moveTo) != model::Side::None
                ? 1
                : 0;
        }
        // The partner, with its rows as its copy sends them.
        const model::Position there = pos.mirrored();
        if (const int from = randomMoveRow(there, die, dice)) {
            const int to = model::targetRow(from, die);
            layOut(e, pos);
            e.restoreMove(e.mapPartnerFrom(from), e.mapPartnerTo(to), false);
            e.applyMove();
            model::Position moved = pos;
            QVERIFY(moved.applyPartnerMove(from, to));
            const std::optional<model::Position> board = readBack(e);
            QVERIFY2(board, qPrintable(pos.toText()));
            QCOMPARE(*board, moved);
        }
    }
    QVERIFY(hitsOrPins > 100);
}

// The row numbers of every move either side can make: where a local move lands, and where a
// partner's move comes from and goes to in the local view.
void TestAgainstEngine::rowNumbersAsTheEngine()
{
    Engine e;
    for (int from = -1; from <= 29; ++from) {
        for (int die = -1; die <= 8; ++die)
            QCOMPARE(model::targetRow(from, die), Engine::targetRow(from, die));
    }
    for (GameMode mode : { GameMode::Tabla, GameMode::Gulbara, GameMode::Tapa, GameMode::Chelebi }) {
        e.setGameMode(mode);
        const auto modelMode = model::GameMode(int(mode));
        // A partner moves from a point, or from its bar where checkers are hit...
        for (int row = 1; row <= 24; ++row)
            QCOMPARE(model::mirrorRow(modelMode, row), e.mapPartnerFrom(row));
        if (mode != GameMode::Gulbara)
            QCOMPARE(model::mirrorRow(modelMode, model::MyBar), e.mapPartnerFrom(model::MyBar));
        // ... onto a point or into its tray.
        for (int row = 1; row <= 24; ++row)
            QCOMPARE(model::mirrorRow(modelMode, row), e.mapPartnerTo(row));
        QCOMPARE(model::mirrorRow(modelMode, model::MyTray), e.mapPartnerTo(model::MyTray));
    }
}

QTEST_GUILESS_MAIN(TestAgainstEngine)
#include "tst_againstengine.moc"
