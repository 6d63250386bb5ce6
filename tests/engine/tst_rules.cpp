// The engine asks the game model about the game's position (the model's own cases are in
// tests/model/tst_legality.cpp). What is the engine's own: the checker pictures only show
// that position and never feed a rule. Pictures laid out by hand that no game could leave
// (see boardfixture.h for the notation: rows list their checkers from slot 1 upwards, 'm'
// local, 'p' partner, or ids after '=') leave the game's position and every answer of the
// rules as they were.
#include "boardfixture.h"
#include "engine/engine.h"
#include "model/rules.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

Q_DECLARE_METATYPE(tabla::GameMode)

class TestRules : public QObject
{
    Q_OBJECT

private slots:
    void boardNoGameLeavesMovesNothing_data();
    void boardNoGameLeavesMovesNothing();
};

void TestRules::boardNoGameLeavesMovesNothing_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<QString>("position");

    // A pin exists only in Tapa, where nobody is hit.
    QTest::newRow("partner pinned under mine in Tabla") << GameMode::Tabla << "27:m 22:pm";
    QTest::newRow("mine pinned under the partner in Tabla") << GameMode::Tabla << "27:m 22:mp";
    // A checker of mine high in the partner's stack, not at its bottom.
    QTest::newRow("local checker in slot 12 of row 7")
        << GameMode::Tapa << "7=16,17,18,19,20,21,22,23,24,25,26,1,27 3=2";
    QTest::newRow("local checker in slot 9 of row 5")
        << GameMode::Tapa << "5=16,17,18,19,20,21,22,23,1,24 3=2";
}

void TestRules::boardNoGameLeavesMovesNothing()
{
    QFETCH(GameMode, mode);
    QFETCH(QString, position);
    // A game with a checker of each side on the bar and everything else at home, so that
    // entering has answers of both kinds.
    const auto game = model::Position::fromText(mode == GameMode::Tapa
            ? QStringLiteral("tapa 6:m7 5:m5 mbar:m mtray:m2 19:p14 pbar:p")
            : QStringLiteral("tabla 6:m7 5:m5 mbar:m mtray:m2 19:p14 pbar:p"));
    QVERIFY(game);
    Engine e;
    e.setPosition(*game);
    layOutPictures(e, mode, position);
    QCOMPARE(e.position(), *game);
    int allowed = 0;
    for (int die = 1; die <= 6; ++die) {
        QCOMPARE(e.canEnter(die), model::canEnter(*game, die));
        QCOMPARE(e.isPlayable(die), model::isPlayable(*game, die));
        for (int row = 1; row <= RowCount; ++row) {
            QVERIFY2(e.canMove(row, die) == model::canMove(*game, row, die)
                    && e.canBearOff(row, die) == model::canBearOff(*game, row, die),
                qPrintable(QStringLiteral("row %1 die %2").arg(row).arg(die)));
            allowed += e.canMove(row, die) ? 1 : 0;
        }
    }
    QVERIFY(allowed > 0);
}

QTEST_GUILESS_MAIN(TestRules)
#include "tst_rules.moc"
