// The computer player: whatever it chooses is one of the plays the model lists for the task,
// at every level and for every kind of task (a throw, a double's first or later stage, the
// rest of a double handed over); its evaluation is symmetric between the sides; it is
// deterministic for a seed; and it does not miss a play that wins the game.
#include "ai/evaluation.h"
#include "ai/network.h"
#include "ai/player.h"
#include "modelrandom.h"
#include "training/baselines.h"
#include "training/training.h"

#include <QTest>

using namespace tabla::model;
using tabla::ai::Level;
using tabla::ai::Task;
using tabla::testsupport::Dice;

Q_DECLARE_METATYPE(tabla::ai::Level)

namespace {

// A task of every kind for a position: a throw (maybe a first turn), a thrown double, a later
// stage of a double or the rest of one handed over (fewer moves, maybe as the finisher).
Task randomTask(const Position &pos, Dice &dice)
{
    Task task;
    task.position = pos;
    task.die1 = dice.die();
    task.die2 = dice.die();
    task.firstTurn = dice.below(4) == 0;
    if (task.die1 == task.die2 || dice.below(3) == 0) {
        task.die2 = task.die1;
        task.moves = dice.below(2) == 0 ? 4 : dice.below(4) + 1;
        task.thrown = task.moves == 4 && dice.below(2) == 0;
        task.role = dice.below(3) == 0 ? DoubleRole::Finisher : DoubleRole::Thrower;
    }
    return task;
}

bool isListed(const Task &task, const Play &chosen)
{
    const std::vector<Play> legal = task.die1 == task.die2
        ? doubleStagePlays(task.position, task.die1, task.moves)
        : legalPlays(task.position, task.die1, task.die2);
    for (const Play &play : legal) {
        if (play.position == chosen.position && play.end == chosen.end
            && play.moveCount == chosen.moveCount
            && std::equal(play.moveArray.begin(), play.moveArray.end(), chosen.moveArray.begin()))
            return true;
    }
    return false;
}

QList<Position> playablePositions(int count, quint64 seed)
{
    QList<Position> positions;
    for (const Position &pos : tabla::testsupport::randomPositions(count, seed)) {
        if (!pos.hasWon(Side::Mine) && !pos.hasWon(Side::Partner))
            positions << pos;
    }
    positions << tabla::testsupport::randomEndgames(count / 4, seed + 1);
    return positions;
}

} // namespace

class TestPlayer : public QObject
{
    Q_OBJECT

private slots:
    void choosesOnlyListedPlays_data();
    void choosesOnlyListedPlays();
    void baselinesChooseOnlyListedPlays();
    void featuresAreSymmetric();
    void sameSeedSameChoices();
    void beginnerSeedMatters();
    void advancedPlaysTheNetworksBest();
    void judgeWeighsAPlayAgainstTheMasters_data();
    void judgeWeighsAPlayAgainstTheMasters();
    void beginnerErrsByPosition();
    void takesTheWinningPlay_data();
    void takesTheWinningPlay();
    void weightsSteerTheChoice_data();
    void weightsSteerTheChoice();
    void levelNamesAndNumbers();
    void masterStopsAtTheTimeLimit();
};

void TestPlayer::choosesOnlyListedPlays_data()
{
    QTest::addColumn<Level>("level");
    QTest::addColumn<int>("count");
    // The Master searches the partner's replies: fewer positions keep the test quick.
    QTest::newRow("Beginner") << Level::Beginner << 400;
    QTest::newRow("Advanced") << Level::Advanced << 400;
    QTest::newRow("Master") << Level::Master << 80;
}

void TestPlayer::choosesOnlyListedPlays()
{
    QFETCH(Level, level);
    QFETCH(int, count);
    tabla::ai::Player player(level, 5);
    Dice dice(11);
    std::array<int, 4> perGame {};
    for (const Position &pos : playablePositions(count, 3)) {
        const Task task = randomTask(pos, dice);
        const Play chosen = player.choose(task);
        QVERIFY2(isListed(task, chosen),
            qPrintable(QStringLiteral("%1 dice %2-%3 moves %4: %5")
                           .arg(pos.toText())
                           .arg(task.die1)
                           .arg(task.die2)
                           .arg(task.moves)
                           .arg(movesToText(chosen.moves()))));
        ++perGame[size_t(pos.mode())];
    }
    for (int n : perGame)
        QVERIFY(n > 0); // every game was met
}

void TestPlayer::baselinesChooseOnlyListedPlays()
{
    tabla::training::RandomPlayer random(3);
    tabla::training::GreedyPlayer greedy;
    Dice dice(12);
    for (const Position &pos : playablePositions(300, 4)) {
        const Task task = randomTask(pos, dice);
        QVERIFY2(isListed(task, random.choose(task)), qPrintable(pos.toText()));
        QVERIFY2(isListed(task, greedy.choose(task)), qPrintable(pos.toText()));
    }
}

// Seen from the other side, each side's features are the same: they are counted in the side's
// own row numbers, so a slip in turning rows round breaks this.
void TestPlayer::featuresAreSymmetric()
{
    int blotRisks = 0;
    for (const Position &pos : playablePositions(400, 6)) {
        const tabla::ai::FeatureValues here = tabla::ai::features(pos);
        const tabla::ai::FeatureValues there = tabla::ai::features(pos.mirrored());
        QVERIFY2(here.side[0] == there.side[1], qPrintable(pos.toText()));
        QVERIFY2(here.side[1] == there.side[0], qPrintable(pos.toText()));
        if (here.side[0][int(tabla::ai::Feature::BlotRisk)] > 0.0f)
            ++blotRisks;
    }
    QVERIFY(blotRisks > 0);
}

void TestPlayer::sameSeedSameChoices()
{
    for (Level level : { Level::Beginner, Level::Advanced }) {
        tabla::ai::Player first(level, 42);
        tabla::ai::Player second(level, 42);
        // Only a choice that runs into the time limit may differ (a slow build, a busy machine).
        first.setTimeLimit(std::chrono::hours(1));
        second.setTimeLimit(std::chrono::hours(1));
        Dice dice(13);
        for (const Position &pos : playablePositions(200, 7)) {
            const Task task = randomTask(pos, dice);
            QCOMPARE(first.choose(task).position, second.choose(task).position);
        }
    }
}

// The Beginner's noise comes from its seed: two seeds choose differently somewhere.
void TestPlayer::beginnerSeedMatters()
{
    tabla::ai::Player first(Level::Beginner, 1);
    tabla::ai::Player second(Level::Beginner, 2);
    Dice dice(14);
    int differences = 0;
    for (const Position &pos : playablePositions(200, 8)) {
        const Task task = randomTask(pos, dice);
        if (!(first.choose(task).position == second.choose(task).position))
            ++differences;
    }
    QVERIFY(differences > 0);
}

// Where the game ships a network, the Advanced level is that network alone: its choice is the
// one the training makes, the best value after the play, for every kind of task.
void TestPlayer::advancedPlaysTheNetworksBest()
{
    tabla::ai::Player advanced(Level::Advanced, 3);
    tabla::model::PlayGenerator generator;
    Dice dice(16);
    std::array<int, 4> perGame {};
    for (const Position &pos : playablePositions(300, 10)) {
        const Task task = randomTask(pos, dice);
        const tabla::ai::Network &net = tabla::ai::shippedNetwork(pos.mode());
        QVERIFY(!net.isEmpty());
        const Play expected = tabla::training::networkChoice(net, generator, task);
        QVERIFY2(advanced.choose(task).position == expected.position, qPrintable(pos.toText()));
        QCOMPARE(advanced.lastReplied(), 0);
        ++perGame[size_t(pos.mode())];
    }
    for (int n : perGame)
        QVERIFY(n > 0);
}

// The Beginner's error belongs to the position a play leaves and to its seed, not to what it
// was asked before: asked the same tasks backwards it chooses the same, and it does choose
// otherwise than the Advanced level (the network alone) in some of them.
void TestPlayer::beginnerErrsByPosition()
{
    Dice dice(17);
    QList<Task> tasks;
    for (const Position &pos : playablePositions(300, 11))
        tasks << randomTask(pos, dice);
    tabla::ai::Player forwards(Level::Beginner, 9);
    tabla::ai::Player backwards(Level::Beginner, 9);
    tabla::ai::Player advanced(Level::Advanced, 9);
    QList<Position> chosen(tasks.size());
    for (qsizetype i = tasks.size() - 1; i >= 0; --i)
        chosen[i] = backwards.choose(tasks.at(i)).position;
    int unlikeAdvanced = 0;
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const Position mine = forwards.choose(tasks.at(i)).position;
        QVERIFY2(mine == chosen.at(i), qPrintable(tasks.at(i).position.toText()));
        if (!(mine == advanced.choose(tasks.at(i)).position))
            ++unlikeAdvanced;
    }
    QVERIFY2(unlikeAdvanced > 0 && unlikeAdvanced < tasks.size(),
        qPrintable(QString::number(unlikeAdvanced)));
}

// The last two checkers on 6 and 1, a 6-1, the partner one throw from the end: two plays of the
// 6 and the 1 bear both off and win a point; one that plays 6/5 first leaves a checker, and the
// partner then wins with any throw, a point lost. The judge says so at every level, in points:
// the winning play loses nothing, the other two points; a position no play leaves is refused.
void TestPlayer::judgeWeighsAPlayAgainstTheMasters_data()
{
    QTest::addColumn<Level>("level");
    QTest::newRow("asked of the Master") << Level::Master;
    QTest::newRow("asked of the Beginner") << Level::Beginner;
}

void TestPlayer::judgeWeighsAPlayAgainstTheMasters()
{
    QFETCH(Level, level);
    Task task;
    task.position = tabla::testsupport::parsePosition("tabla 24:p 6:m 1:m mtray:m13 ptray:p14");
    task.die1 = 6;
    task.die2 = 1;
    tabla::ai::Player player(level, 1);
    int won = 0;
    int lost = 0;
    for (const Play &play : legalPlays(task.position, task.die1, task.die2)) {
        const std::optional<tabla::ai::PlayJudgement> judged = player.judge(task, play.position);
        QVERIFY(judged);
        QCOMPARE(judged->best.end, PlayEnd::GameWon);
        QCOMPARE(judged->bestEquity, 1.0);
        if (play.end == PlayEnd::GameWon) {
            QCOMPARE(judged->playedEquity, 1.0);
            QCOMPARE(judged->loss(), 0.0);
            ++won;
        } else {
            QCOMPARE(judged->playedEquity, -1.0);
            QCOMPARE(judged->loss(), 2.0);
            ++lost;
        }
    }
    QVERIFY(won > 0 && lost > 0);
    QVERIFY(!player.judge(task, task.position));
}

void TestPlayer::takesTheWinningPlay_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("die1");
    QTest::addColumn<int>("die2");
    // Two checkers left on 2 and 5: only 5 then 2 (or 6 from 5, then 2) bears both off; the
    // other plays leave a checker behind.
    QTest::newRow("tabla, two checkers, 5-2") << "tabla 5:m 2:m mtray:m13 19:p15" << 5 << 2;
    // 6 bears off from 4 (the highest) and 2 from 2; playing 2 from 4 first leaves one.
    QTest::newRow("tapa, two checkers, 6-2") << "tapa 4:m 2:m mtray:m13 1:p15" << 6 << 2;
    // A double's stage: four 1s bear off the last four checkers from row 1.
    QTest::newRow("gulbara, four on 1, 1-1") << "gulbara 1:m4 mtray:m11 12:p15" << 1 << 1;
    QTest::newRow("chelebi, 6-6 from the home")
        << "chelebi 6:m 5:m 4:m 1:m mtray:m11 24:p15" << 6 << 6;
}

void TestPlayer::takesTheWinningPlay()
{
    QFETCH(QString, position);
    QFETCH(int, die1);
    QFETCH(int, die2);
    const Position pos = tabla::testsupport::parsePosition(position);
    Task task;
    task.position = pos;
    task.die1 = die1;
    task.die2 = die2;
    for (Level level : { Level::Advanced, Level::Master }) {
        tabla::ai::Player player(level, 1);
        const Play play = player.choose(task);
        QCOMPARE(play.end, PlayEnd::GameWon);
    }
}

// Weights set on a player are the ones it judges by, at every depth of its search: with
// checkers borne off worth much, a 2-1 bears off two from the 2 and the 1; worth much less than
// nothing, it moves inside the home instead (the same pips either way).
void TestPlayer::weightsSteerTheChoice_data()
{
    QTest::addColumn<Level>("level");
    QTest::addColumn<float>("borneOff");
    QTest::addColumn<int>("inTray");
    QTest::newRow("advanced, bearing off is good") << Level::Advanced << 50.0f << 10;
    QTest::newRow("advanced, bearing off is bad") << Level::Advanced << -50.0f << 8;
    QTest::newRow("master, bearing off is good") << Level::Master << 50.0f << 10;
    QTest::newRow("master, bearing off is bad") << Level::Master << -50.0f << 8;
}

void TestPlayer::weightsSteerTheChoice()
{
    QFETCH(Level, level);
    QFETCH(float, borneOff);
    QFETCH(int, inTray);
    Task task;
    task.position = tabla::testsupport::parsePosition("chelebi 6:m5 2:m 1:m mtray:m8 24:p15");
    task.die1 = 2;
    task.die2 = 1;
    tabla::ai::Weights weights {};
    weights[size_t(tabla::ai::Feature::Pips)] = -1.0f;
    weights[size_t(tabla::ai::Feature::BorneOff)] = borneOff;
    tabla::ai::Player player(level, 1);
    player.setTimeLimit(std::chrono::hours(1));
    player.setWeights(weights);
    const Play play = player.choose(task);
    QVERIFY(isListed(task, play));
    QCOMPARE(play.position.mineCount(MyTray), inTray);
}

void TestPlayer::levelNamesAndNumbers()
{
    QCOMPARE(tabla::ai::levelName(Level::Beginner), QStringLiteral("Начинаещ"));
    QCOMPARE(tabla::ai::levelName(Level::Advanced), QStringLiteral("Напреднал"));
    QCOMPARE(tabla::ai::levelName(Level::Master), QStringLiteral("Майстор"));
    Level level = Level::Beginner;
    QVERIFY(tabla::ai::levelFromNumber(3, level));
    QCOMPARE(level, Level::Master);
    QVERIFY(!tabla::ai::levelFromNumber(0, level));
    QVERIFY(!tabla::ai::levelFromNumber(4, level));
    QCOMPARE(level, Level::Master);
}

// The Master searches the partner's replies to its best plays until its time limit: with room
// it searches several, with a limit already over it searches none and still answers with a
// listed play (the best of its plays before replies). Below the Master nothing is searched.
void TestPlayer::masterStopsAtTheTimeLimit()
{
    tabla::ai::Player roomy(Level::Master, 1);
    roomy.setTimeLimit(std::chrono::hours(1));
    tabla::ai::Player hurried(Level::Master, 1);
    hurried.setTimeLimit(std::chrono::milliseconds(0));
    tabla::ai::Player advanced(Level::Advanced, 1);
    Dice dice(15);
    int searched = 0;
    for (const Position &pos : playablePositions(40, 9)) {
        Task task;
        task.position = pos;
        task.die1 = dice.die();
        task.die2 = task.die1 % 6 + 1; // never a double: a throw with many plays
        const Play fast = hurried.choose(task);
        QVERIFY2(isListed(task, fast), qPrintable(pos.toText()));
        QCOMPARE(hurried.lastReplied(), 0);
        roomy.choose(task);
        if (roomy.lastReplied() > 1)
            ++searched;
        advanced.choose(task);
        QCOMPARE(advanced.lastReplied(), 0);
    }
    QVERIFY(searched > 0);
}

QTEST_GUILESS_MAIN(TestPlayer)
#include "tst_player.moc"
