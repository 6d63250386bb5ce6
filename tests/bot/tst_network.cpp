// The learned evaluation: what the network is told follows a play (who acts next, and how),
// that the shipped weights load and judge plain cases the right way round, that weights survive
// the round trip through their data, and that training is deterministic for a seed.
#include "ai/network.h"
#include "modelrandom.h"
#include "training/training.h"

#include <QTest>

using namespace tabla::model;
using tabla::ai::AfterPlay;
using tabla::ai::Chances;
using tabla::ai::Network;
using tabla::ai::NextAct;

// Test data columns are stored by meta-type, so each enum used with addColumn and QFETCH is made
// known to it here.
Q_DECLARE_METATYPE(tabla::model::DoubleRole)
Q_DECLARE_METATYPE(tabla::model::GameMode)
Q_DECLARE_METATYPE(tabla::ai::NextAct::Kind)

class TestNetwork : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its table by name: the function ending in _data fills the rows,
    // then the slot of the same name without that ending runs once for each row. Renaming one of
    // the two without the other breaks the pair.
    void afterPlayTellsWhoActsNext_data();
    void afterPlayTellsWhoActsNext();
    void shippedNetworkJudgesPlainCases_data();
    void shippedNetworkJudgesPlainCases();
    void weightsSurviveTheirData();
    void trainingIsDeterministic();
    void threadsDoNotChangeTheWeights_data();
    void threadsDoNotChangeTheWeights();
};

void TestNetwork::afterPlayTellsWhoActsNext_data()
{
    // The columns from position to firstTurn are the input, those from won to nextMoves the
    // expected answer. Rows are streamed in this same order.
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("die1");
    QTest::addColumn<int>("die2");
    QTest::addColumn<int>("moves");
    QTest::addColumn<bool>("thrown");
    QTest::addColumn<DoubleRole>("role");
    QTest::addColumn<bool>("firstTurn");
    QTest::addColumn<bool>("won");
    QTest::addColumn<bool>("mirrored");
    QTest::addColumn<NextAct::Kind>("kind");
    QTest::addColumn<int>("nextDie");
    QTest::addColumn<int>("nextMoves");

    // Fifteen checkers a side: 2+5+3+5 marked m and 5+3+5+2 marked p.
    const QString start = QStringLiteral("chelebi 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2");
    const auto thrower = DoubleRole::Thrower;
    const auto finisher = DoubleRole::Finisher;
    const auto throwKind = NextAct::Kind::Throw;
    QTest::newRow("a throw of two dice: the partner throws")
        << start << 3 << 1 << 4 << true << thrower << false << false << false << throwKind << 0
        << 0;
    // The thrower goes on with 3-3 itself: seen from the partner, who waits.
    QTest::newRow("2-2 played whole: the thrower plays 3-3 next")
        << start << 2 << 2 << 4 << true << thrower << false << false << true << NextAct::Kind::Stage
        << 3 << 4;
    // Same position and dice as the row above. Only firstTurn differs, and it turns the 3-3 stage
    // into the partner's throw.
    QTest::newRow("2-2 in the first turn: played plainly, the partner throws")
        << start << 2 << 2 << 4 << true << thrower << true << false << false << throwKind << 0 << 0;
    // The same layout and 2-2 again, not in a first turn: here the game alone stops the chain.
    QTest::newRow("tabla: a double is the whole turn")
        << "tabla 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2" << 2 << 2 << 4 << true << thrower
        << false << false << false << throwKind << 0 << 0;
    // Two 5s from 20 to 15, then 15-10 and 6-1 are blocked: two moves handed over.
    QTest::newRow("stuck thrower: the partner finishes the two 5s left")
        << "chelebi 20:m2 6:m13 22:p11 10:p2 1:p2" << 5 << 5 << 4 << false << thrower << false
        << false << false << NextAct::Kind::Finish << 5 << 2;
    // A finisher goes up one die as the thrower does, 3 to 4 with four moves again, but its next
    // act is a Finish and not a Stage. It acts again itself, so the view is turned round.
    QTest::newRow("finisher done with 3-3: it plays 4-4 next")
        << start << 3 << 3 << 4 << false << finisher << false << false << true
        << NextAct::Kind::Finish << 4 << 4;
    // There is no double above 6-6, so the chain ends in a throw. The finisher makes that throw,
    // which is why mirrored stays true.
    QTest::newRow("finisher done with 6-6: it throws")
        << start << 6 << 6 << 4 << false << finisher << false << false << true << throwKind << 0
        << 0;
    // Position and dice of the stuck thrower above, with only the role changed: the moves left
    // over are not handed back, and the finisher throws next.
    QTest::newRow("stuck finisher: it throws")
        << "chelebi 20:m2 6:m13 22:p11 10:p2 1:p2" << 5 << 5 << 4 << false << finisher << false
        << false << true << throwKind << 0 << 0;
    // Playing 2 from the 2 and 1 from the 1 ends the game, but 2/1 first leaves a checker behind,
    // so the list also holds plays that do not win. The moves and thrown columns go unused here,
    // as 2-1 is no double.
    QTest::newRow("the last checkers borne off: won")
        << "chelebi 2:m 1:m mtray:m13 24:p15" << 2 << 1 << 4 << true << thrower << false << true
        << false << throwKind << 0 << 0;
}

void TestNetwork::afterPlayTellsWhoActsNext()
{
    QFETCH(QString, position);
    QFETCH(int, die1);
    QFETCH(int, die2);
    QFETCH(int, moves);
    QFETCH(bool, thrown);
    QFETCH(DoubleRole, role);
    QFETCH(bool, firstTurn);
    QFETCH(bool, won);
    QFETCH(bool, mirrored);
    QFETCH(NextAct::Kind, kind);
    QFETCH(int, nextDie);
    QFETCH(int, nextMoves);
    const Position pos = tabla::testsupport::parsePosition(position);
    const bool isDouble = die1 == die2;
    // A double is listed for one stage with its number of moves, a throw of two different dice as
    // a whole.
    const std::vector<Play> plays
        = isDouble ? doubleStagePlays(pos, die1, moves) : legalPlays(pos, die1, die2);
    // With no plays the loop below would check nothing and the row would pass.
    QVERIFY(!plays.empty());
    // Two different dice have no stage, so afterPlay gets an empty one.
    const DoubleStage stage = isDouble ? DoubleStage { die1, moves, thrown } : DoubleStage {};
    // Each listed play must give the row's answer, so a row's position has to be one where all
    // plays lead to the same next act. The winning row is the exception and is filtered.
    for (const Play &play : plays) {
        if (won && play.end != PlayEnd::GameWon)
            continue; // only the winning plays of the last case
        const AfterPlay after = tabla::ai::afterPlay(role, firstTurn, stage, play);
        // Kept in a named variable because the checks below use a pointer into its bytes.
        const QByteArray where = movesToText(play.moves()).toLatin1();
        QVERIFY2(after.won == won, where.constData());
        QVERIFY2(after.mirrored == mirrored, where.constData());
        // Until the game is won, the view belongs to the side that waits: the position as the play
        // left it when the partner acts next, its mirror when the same player goes on.
        QVERIFY2(
            after.view == (mirrored ? play.position.mirrored() : play.position), where.constData());
        QVERIFY2(after.next.kind == kind, where.constData());
        // A throw has no die or moves to compare, and the zeros in those rows only fill the
        // columns.
        if (kind != NextAct::Kind::Throw) {
            QCOMPARE(after.next.die, nextDie);
            QCOMPARE(after.next.moves, nextMoves);
        }
    }
}

// Each game's shipped network reads a race far ahead as nearly won and far behind as
// nearly lost, from either side of the board; a game over is a sure win or loss, with the mars
// when the loser has nothing borne off.
void TestNetwork::shippedNetworkJudgesPlainCases_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::newRow("tabla") << GameMode::Tabla;
    QTest::newRow("gulbara") << GameMode::Gulbara;
    QTest::newRow("tapa") << GameMode::Tapa;
    QTest::newRow("chelebi") << GameMode::Chelebi;
}

void TestNetwork::shippedNetworkJudgesPlainCases()
{
    QFETCH(GameMode, mode);
    const Network &net = tabla::ai::shippedNetwork(mode);
    QVERIFY(!net.isEmpty());
    const QString game = tabla::model::modeName(mode);
    // The side to be judged needs 2*3 + 2*2 + 1 = 11 pips. The partner, counted as 25 minus the
    // row, needs 5*(3 + 13 + 20) = 180 and has nothing borne off, so a mars is likely too.
    const Position ahead = tabla::testsupport::parsePosition(
        game + QStringLiteral(" 3:m2 2:m2 1:m mtray:m10 22:p5 12:p5 5:p5"));
    const NextAct partnerThrows;
    const Chances good = net.evaluate(ahead, partnerThrows);
    QVERIFY2(good.win > 0.9f, qPrintable(QString::number(good.win)));
    QVERIFY2(good.winMars > 0.5f, qPrintable(QString::number(good.winMars)));
    QVERIFY2(good.loseMars < 0.05f, qPrintable(QString::number(good.loseMars)));
    // The same race from the loser's side, though not the exact complement of the first case: the
    // partner throws next in both, and here the partner is the one ahead.
    const Chances bad = net.evaluate(ahead.mirrored(), partnerThrows);
    QVERIFY2(bad.win < 0.1f, qPrintable(QString::number(bad.win)));
    QVERIFY2(bad.loseMars > 0.3f, qPrintable(QString::number(bad.loseMars)));

    // A finished game must give whole certainties, not estimates near them. The loser still has
    // fifteen on row 24, so the win is a mars.
    const Position over
        = tabla::testsupport::parsePosition(game + QStringLiteral(" mtray:m15 24:p15"));
    const Chances sure = net.evaluate(over, partnerThrows);
    QCOMPARE(sure.win, 1.0f);
    QCOMPARE(sure.winMars, 1.0f);
    const Chances lost = net.evaluate(over.mirrored(), partnerThrows);
    QCOMPARE(lost.win, 0.0f);
    QCOMPARE(lost.loseMars, 1.0f);
    // The mars is added on top of the win, not counted in its place.
    QCOMPARE(sure.value(), tabla::ai::WinValue + tabla::ai::MarsValue);
}

void TestNetwork::weightsSurviveTheirData()
{
    // The weights travel as bare floats, so the size 7 and the features flag are given again to
    // fromData and must match those the network was made with.
    for (bool withFeatures : { false, true }) {
        const Network net = Network::random(7, withFeatures, 0.5f, 3);
        const Network copy = Network::fromData(7, withFeatures, net.data());
        QVERIFY(!copy.isEmpty());
        QCOMPARE(copy.inputCount(), net.inputCount());
        for (const Position &pos : tabla::testsupport::randomPositions(20, 4)) {
            // A finished game has a fixed answer whatever the weights are, so it would say nothing
            // about the copy.
            if (pos.hasWon(Side::Mine) || pos.hasWon(Side::Partner))
                continue;
            // An act with a die and moves left, so that the comparison goes beyond the plain
            // throw.
            const NextAct next { NextAct::Kind::Finish, 3, 2 };
            QCOMPARE(copy.evaluate(pos, next).win, net.evaluate(pos, next).win);
            QCOMPARE(copy.evaluate(pos, next).loseMars, net.evaluate(pos, next).loseMars);
        }
        // Data one float short has to be refused with an empty network, not read as far as it
        // goes.
        std::vector<float> cut = net.data();
        cut.pop_back();
        QVERIFY(Network::fromData(7, withFeatures, cut).isEmpty());
    }
}

void TestNetwork::trainingIsDeterministic()
{
    tabla::training::TrainingOptions options;
    options.games = 30;
    options.seed = 5;
    options.hidden = 6;
    const std::vector<float> first = tabla::training::trainNetwork(options).data();
    QVERIFY(first == tabla::training::trainNetwork(options).data());
    // The size 6 and seed 5 repeat the options above. If they drift apart, the two differ for that
    // reason alone and the check proves nothing.
    QVERIFY(first != Network::random(6, false, 0.1f, 5).data()); // it learned something
    options.seed = 6;
    QVERIFY(first != tabla::training::trainNetwork(options).data());
}

// The trainer with threads plays its games in rounds: the weights are the seed's and the
// batch's, the same on one thread as on several (also with a last round that is not full, and
// with more threads than games in a round), and another batch learns otherwise.
void TestNetwork::threadsDoNotChangeTheWeights_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("batch");
    QTest::addColumn<int>("threads");
    QTest::newRow("tabla, rounds of 4, 3 threads") << int(GameMode::Tabla) << 4 << 3;
    QTest::newRow("gulbara, rounds of 5, 2 threads") << int(GameMode::Gulbara) << 5 << 2;
    QTest::newRow("tapa, rounds of 2, 5 threads") << int(GameMode::Tapa) << 2 << 5;
}

void TestNetwork::threadsDoNotChangeTheWeights()
{
    QFETCH(int, mode);
    QFETCH(int, batch);
    QFETCH(int, threads);
    tabla::training::TrainingOptions options;
    options.mode = GameMode(mode);
    // 23 leaves a short last round for every batch in the table: 5 rounds of 4 and 3 games over, 4
    // rounds of 5 and 3 over, 11 rounds of 2 and 1 over.
    options.games = 23;
    options.seed = 7;
    options.hidden = 6;
    options.explore = 0.1f;
    options.batch = batch;
    // The run on one thread is the reference for the two runs below.
    options.threads = 1;
    const std::vector<float> single = tabla::training::trainNetwork(options).data();
    QVERIFY(single != Network::random(6, false, 0.1f, 7).data());
    options.threads = threads;
    QVERIFY(single == tabla::training::trainNetwork(options).data());
    // The thread count stays at the row's value, which the check above has shown to make no
    // difference, so only the batch can change the weights.
    options.batch = batch + 1;
    QVERIFY(single != tabla::training::trainNetwork(options).data());
}

// The main function needs no display. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
