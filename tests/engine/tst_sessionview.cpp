// What a session shows beyond the board and the caption: the status line (the colour played,
// the partner, the pips), the board locked once a session has ended, and moves that slide
// instead of blinking when the player asks for it.
#include "enginepair.h"
#include "enginescript.h"

#include <QtTest>

using namespace tabla;
using namespace tabla::testsupport;

class TestSessionView : public QObject
{
    Q_OBJECT

private slots:
    void statusLineNamesSideAndPartner_data();
    void statusLineNamesSideAndPartner();
    void pipCountFollowsTheMoves();
    void endedSessionLocksTheBoard();
    void nextSessionUnlocksTheBoard();
    void connectionBackOpeningInASessionLeavesTheBoardLive();
    void smoothMoveSlidesInTheSame21Ticks_data();
    void smoothMoveSlidesInTheSame21Ticks();
    void smoothMoveEndsWhereTheBlinkingOneDoes();
    void resizedBoardKeepsTheCheckersOnTheirRows();
};

void TestSessionView::statusLineNamesSideAndPartner_data()
{
    // Pips by hand: ordinary tabla 2x24 + 5x13 + 3x8 + 5x6 = 167; Tapa and Gulbara start all
    // fifteen checkers on the 24-point: 15 x 24 = 360.
    QTest::addColumn<QString>("game");
    QTest::addColumn<QString>("pips");
    QTest::newRow("ordinary tabla")
        << QStringLiteral("Обикновенна табла") << QStringLiteral("Пипс: 167 : 167");
    QTest::newRow("Tapa") << QStringLiteral("Тапа") << QStringLiteral("Пипс: 360 : 360");
    QTest::newRow("Gulbara") << QStringLiteral("Гюлбаара") << QStringLiteral("Пипс: 360 : 360");
}

void TestSessionView::statusLineNamesSideAndPartner()
{
    QFETCH(QString, game);
    QFETCH(QString, pips);
    EnginePair p;
    QVERIFY(p.a.view().sideLabel.isEmpty());
    QVERIFY(p.a.view().partnerLabel.isEmpty());
    QVERIFY(p.a.view().pipLabel.isEmpty());
    p.connect(game);
    QCOMPARE(p.a.view().sideLabel, QStringLiteral("бели"));
    QCOMPARE(p.b.view().sideLabel, QStringLiteral("черни"));
    QCOMPARE(p.a.view().partnerLabel, QStringLiteral("Петър"));
    QCOMPARE(p.b.view().partnerLabel, QStringLiteral("Иван"));
    QCOMPARE(p.a.view().pipLabel, pips);
    QCOMPARE(p.b.view().pipLabel, pips);
}

void TestSessionView::pipCountFollowsTheMoves()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.place({ { 6, 2 } }, { { 19, 1 } });
    p.a.restorePhase(TurnPhase::Throw);
    p.b.restorePhase(TurnPhase::PartnerTurn);
    setDice(p.a, { 4, 2 });
    p.a.clickLeftDie();
    QVERIFY(p.tickUntil([&] { return !p.a.animation().diceRolling; }));
    // Own: 2 x 6 = 12; the partner's one checker on its 6-point (row 19 here): 6.
    QCOMPARE(p.a.view().pipLabel, QStringLiteral("Пипс: 12 : 6"));
    QVERIFY(p.playRow(p.a, 6));
    // The 4 took one checker from 6 to 2: 6 + 2 = 8 left.
    QCOMPARE(p.a.view().pipLabel, QStringLiteral("Пипс: 8 : 6"));
    QVERIFY(p.tickUntil([&] { return p.b.view().pipLabel == QStringLiteral("Пипс: 6 : 8"); }));
}

void TestSessionView::endedSessionLocksTheBoard()
{
    EnginePair p;
    p.connect(QStringLiteral("Тапа"));
    Engine &e = p.a;
    QVERIFY(e.sessionActive());
    QVERIFY(e.view().caption.contains(QStringLiteral("Играя с")));
    QCOMPARE(e.turnState(), TurnState::Throw);

    e.closeSession();
    QCOMPARE(e.turnState(), TurnState::Waiting);
    QCOMPARE(e.view().caption, View::IdleCaption);
    QCOMPARE(e.view().hintText, View::SessionEndedHint);
    QVERIFY(!e.animation().hintBlinking);
    QVERIFY(e.view().sideLabel.isEmpty());
    QVERIFY(e.view().partnerLabel.isEmpty());
    QVERIFY(e.view().pipLabel.isEmpty());

    // Nothing on the board answers: the dice throw into nothing no more.
    const qsizetype sent = p.hostA.sent.size();
    e.clickLeftDie();
    e.clickRightDie();
    e.movePointerOnDie(Engine::DieImage::Left);
    QCOMPARE(e.view().dieLeft.cursor, Cursor::Default);
    e.setRowUnderPointer(24);
    e.clickBoard();
    QCOMPARE(p.hostA.sent.size(), sent);
    QVERIFY(!e.animation().diceRolling);
    QVERIFY(!e.animation().moveAnimating);
    QCOMPARE(e.view().hintText, View::SessionEndedHint);
}

void TestSessionView::nextSessionUnlocksTheBoard()
{
    EnginePair p;
    p.connect(QStringLiteral("Обикновенна табла"));
    p.a.closeSession();
    p.b.closeSession();
    p.connect(QStringLiteral("Обикновенна табла"));
    QCOMPARE(p.a.turnState(), TurnState::Throw);
    QCOMPARE(p.a.view().sideLabel, QStringLiteral("бели"));
    p.a.clickLeftDie();
    QVERIFY(p.a.animation().diceRolling);
}

void TestSessionView::smoothMoveSlidesInTheSame21Ticks_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("die");
    QTest::addColumn<int>("to");
    QTest::newRow("to an empty point") << 24 << 6 << 18;
    QTest::newRow("onto an own stack") << 13 << 5 << 8;
}

void TestSessionView::smoothMoveSlidesInTheSame21Ticks()
{
    QFETCH(int, from);
    QFETCH(int, die);
    QFETCH(int, to);
    RecordingHost host;
    Engine e(&host);
    e.setSmoothMoves(true);
    startPlaying(e, GameMode::Tabla);
    throwAndLand(e, 6, 5);
    if (e.dice().selectedValue != die)
        e.clickRightDie();
    QCOMPARE(e.dice().selectedValue, die);
    const int id = e.topChecker(from);
    const QPoint start(e.view().checker[size_t(id)].left, e.view().checker[size_t(id)].top);
    e.setRowUnderPointer(from);
    e.clickBoard();
    QVERIFY(e.animation().moveAnimating);

    // Steps 1 to 9: always visible, each step closer to the destination row, still on the
    // old row in the board's terms.
    int lastDistance = INT_MAX;
    for (int step = 1; step <= 9; ++step) {
        e.tick();
        const ImageState &image = e.view().checker[size_t(id)];
        QVERIFY2(image.visible, qPrintable(QStringLiteral("hidden on step %1").arg(step)));
        QCOMPARE(e.rowOfChecker(id), from);
        const QPoint at(image.left, image.top);
        QVERIFY(at != start);
        const int distance = (at - e.animation().slideTo).manhattanLength();
        QVERIFY2(distance < lastDistance, qPrintable(QStringLiteral("step %1").arg(step)));
        lastDistance = distance;
    }
    e.tick(); // step 10: the rows change
    QCOMPARE(e.rowOfChecker(id), to);
    for (int step = 11; step <= 20; ++step) {
        e.tick();
        QVERIFY(e.animation().moveAnimating);
        QVERIFY(e.view().checker[size_t(id)].visible);
    }
    e.tick();
    QVERIFY(!e.animation().moveAnimating);
    QCOMPARE(e.dice().movesPlayed, quint8(1));
}

void TestSessionView::smoothMoveEndsWhereTheBlinkingOneDoes()
{
    // The same move with and without sliding: the same board, and every checker where the
    // stacking puts it.
    std::array<Engine, 2> engines;
    for (bool smooth : { false, true }) {
        Engine &e = engines[smooth];
        e.setSmoothMoves(smooth);
        startPlaying(e, GameMode::Tabla);
        throwAndLand(e, 6, 5);
        e.setRowUnderPointer(13);
        e.clickBoard();
        runTicks(e, 21);
        QVERIFY(!e.animation().moveAnimating);
    }
    for (int id = 1; id <= CheckerIdCount; ++id) {
        const ImageState &plain = engines[0].view().checker[size_t(id)];
        const ImageState &slid = engines[1].view().checker[size_t(id)];
        QCOMPARE(engines[1].rowOfChecker(id), engines[0].rowOfChecker(id));
        QCOMPARE(QPoint(slid.left, slid.top), QPoint(plain.left, plain.top));
        QCOMPARE(slid.visible, plain.visible);
    }
}

void TestSessionView::resizedBoardKeepsTheCheckersOnTheirRows()
{
    Engine e;
    startPlaying(e, GameMode::Tabla);
    const Engine::Board before = e.board();
    const QPoint dieBefore(e.view().dieLeft.left, e.view().dieLeft.top);

    e.resizeBoard(978, 898); // twice the default
    QCOMPARE(e.geometry().pointWidth, 78); // (978 - 42) / 12
    QCOMPARE(e.view().tableImage.size(), QSize(978, 898));
    QCOMPARE(e.view().checker[1].picture.width(), 76);
    for (int id = 1; id <= CheckerIdCount; ++id) {
        const int row = e.rowOfChecker(id);
        const BoardRow &r = e.board()[size_t(row)];
        QCOMPARE(e.view().checker[size_t(id)].left, r.left);
    }
    QCOMPARE(QPoint(e.view().dieLeft.left, e.view().dieLeft.top), dieBefore * 2);

    // Back at the default size everything is as it was laid out first.
    e.resizeBoard(489, 449);
    Engine fresh;
    startPlaying(fresh, GameMode::Tabla);
    for (int id = 1; id <= CheckerIdCount; ++id) {
        QCOMPARE(e.view().checker[size_t(id)].left, fresh.view().checker[size_t(id)].left);
        QCOMPARE(e.view().checker[size_t(id)].top, fresh.view().checker[size_t(id)].top);
    }
    QCOMPARE(e.board()[1].left, before[1].left);
    QCOMPARE(e.view().tableImage, fresh.view().tableImage);
}

// The copy that connects back may see the initiator's handshake (and start its session)
// before its own connection has opened: the indicator turns red, and the running game stays
// as it is.
void TestSessionView::connectionBackOpeningInASessionLeavesTheBoardLive()
{
    Engine e;
    startPlaying(e, GameMode::Tabla);
    const TurnPhase phase = e.phase();
    const QString hint = e.view().hintText;
    e.showLinkOpen(true);
    QCOMPARE(e.view().readyColor, ReadyColor::Red);
    QCOMPARE(e.phase(), phase);
    QCOMPARE(e.view().hintText, hint);
    QVERIFY(e.view().hintText != View::SessionEndedHint);
}

QTEST_GUILESS_MAIN(TestSessionView)
#include "tst_sessionview.moc"
