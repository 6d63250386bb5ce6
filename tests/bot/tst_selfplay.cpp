// Self-play: games between players over the model's turn flow always end, with the winner
// holding fifteen in its tray and a mars exactly when the loser holds none; the doubles of
// Gulbara and Chelebi go on to higher stages and are handed over, those of Tabla and Tapa
// never; a series is the same for the same seed; and the command line takes only what it
// understands.
#include "model/rules.h"
#include "training/baselines.h"
#include "training/selfplay.h"

#include <QTest>
#include <QTextStream>

using namespace tabla::model;
using namespace tabla::ai;
using namespace tabla::training;

// Needed for the mode columns of the tables below.
Q_DECLARE_METATYPE(tabla::model::GameMode)

namespace {

// The player is held by a shared pointer, so copies of the chooser draw on one random sequence and
// do not each start it again.
Chooser randomChooser(quint64 seed)
{
    auto player = std::make_shared<RandomPlayer>(seed);
    return [player](const Task &task) { return player->choose(task); };
}

// Shares its player between copies in the same way.
Chooser levelChooser(Level level, quint64 seed)
{
    auto player = std::make_shared<Player>(level, seed);
    return [player](const Task &task) { return player->choose(task); };
}

// What kinds of tasks a player was given.
struct TaskLog
{
    // Counted on every call, whatever the kind.
    int tasks = 0;
    int laterStages = 0; // a double's stage that was not thrown
    int finisher = 0; // the rest of the partner's double
    int chainedFirstTurn = 0; // a later stage in the player's first turn (must never happen)
};

// Counts the task, then passes it on unchanged, so logging does not alter the play. The log is
// shared because the chooser is handed away while the test still has to read the counts
// afterwards.
Chooser logged(Chooser chooser, std::shared_ptr<TaskLog> log)
{
    return [chooser = std::move(chooser), log](const Task &task) {
        ++log->tasks;
        // A thrown 3-3 is not counted, but the 4-4 that follows it is, as its dice are equal and
        // thrown is false.
        if (task.die1 == task.die2 && !task.thrown) {
            ++log->laterStages;
            if (task.firstTurn)
                ++log->chainedFirstTurn;
        }
        // Counted apart from the stages above, so one task may raise both numbers.
        if (task.role == DoubleRole::Finisher)
            ++log->finisher;
        return chooser(task);
    };
}

// Runs the command line inside the test, returning the printed text and writing the exit code
// through the pointer, which must not be null.
QString run(const QStringList &args, int *code)
{
    QString text;
    QTextStream out(&text);
    *code = runSelfPlay(args, out);
    return text;
}

} // namespace

class TestSelfPlay : public QObject
{
    Q_OBJECT

private slots:
    void gamesEnd_data();
    void gamesEnd();
    void doublesFollowTheGame_data();
    void doublesFollowTheGame();
    void seriesIsDeterministic();
    void confidenceInterval();
    void commandLine_data();
    void commandLine();
};

void TestSelfPlay::gamesEnd_data()
{
    QTest::addColumn<GameMode>("mode");
    QTest::newRow("tabla") << GameMode::Tabla;
    QTest::newRow("gulbara") << GameMode::Gulbara;
    QTest::newRow("tapa") << GameMode::Tapa;
    QTest::newRow("chelebi") << GameMode::Chelebi;
}

void TestSelfPlay::gamesEnd()
{
    QFETCH(GameMode, mode);
    // Random against random, and random against the Beginner.
    for (int pairing = 0; pairing < 2; ++pairing) {
        // One simulator plays all the games of a pairing, and each pairing has its own dice seed,
        // 77 or 78.
        Simulator simulator(mode, randomChooser(1),
            pairing == 0 ? randomChooser(2) : levelChooser(Level::Beginner, 2), 77 + pairing);
        for (int game = 0; game < 25; ++game) {
            // The argument cycles through -1, 0 and 1, so in 25 games it is -1 nine times and the
            // others eight times each.
            const GameResult result = simulator.playGame(game % 3 - 1);
            const Position &end = simulator.position();
            QVERIFY(result.turns > 0);
            if (result.winner < 0) {
                // Only a game where nobody can move any more ends without a winner.
                for (int die = 1; die <= 6; ++die) {
                    // Asked of the position and of its mirror, because both sides must be stuck
                    // with every die.
                    QVERIFY(!isPlayable(end, die));
                    QVERIFY(!isPlayable(end.mirrored(), die));
                }
                // The checks below need a winner.
                continue;
            }
            // Player 0 is Mine in the final position and player 1 is Partner.
            const Side winner = result.winner == 0 ? Side::Mine : Side::Partner;
            const Side loser = otherSide(winner);
            QVERIFY2(end.hasWon(winner), qPrintable(end.toText()));
            QVERIFY(!end.hasWon(loser));
            // Each side has a tray of its own, so the loser's count must come from the matching
            // one.
            const int loserOff
                = loser == Side::Mine ? end.mineCount(MyTray) : end.partnerCount(PartnerTray);
            QCOMPARE(result.mars, loserOff == 0);
        }
    }
}

void TestSelfPlay::doublesFollowTheGame_data()
{
    // Whether doubles in this game go on to higher stages and are handed over.
    QTest::addColumn<GameMode>("mode");
    QTest::addColumn<bool>("chains");
    QTest::newRow("tabla") << GameMode::Tabla << false;
    QTest::newRow("gulbara") << GameMode::Gulbara << true;
    QTest::newRow("tapa") << GameMode::Tapa << false;
    QTest::newRow("chelebi") << GameMode::Chelebi << true;
}

void TestSelfPlay::doublesFollowTheGame()
{
    QFETCH(GameMode, mode);
    QFETCH(bool, chains);
    auto log0 = std::make_shared<TaskLog>();
    auto log1 = std::make_shared<TaskLog>();
    // The order matters only for the dice and seeds: the counts of both players are added up
    // below.
    playSeries(mode, logged(randomChooser(5), log0), logged(randomChooser(6), log1), 30, 9);
    const int laterStages = log0->laterStages + log1->laterStages;
    const int finisher = log0->finisher + log1->finisher;
    // Without any tasks the expected zeros of Tabla and Tapa would hold for nothing.
    QVERIFY(log0->tasks > 0 && log1->tasks > 0);
    // Holds in all four games, also in those that chain: a double in a first turn has no later
    // stage.
    QCOMPARE(log0->chainedFirstTurn + log1->chainedFirstTurn, 0);
    if (chains) {
        QVERIFY(laterStages > 0);
        QVERIFY(finisher > 0);
    } else {
        QCOMPARE(laterStages, 0);
        QCOMPARE(finisher, 0);
    }
}

void TestSelfPlay::seriesIsDeterministic()
{
    // New choosers are made on each call, so no random state is carried from one series to the
    // next and the dice seed is the only difference. Sharing them would make the second series
    // start in the middle of their sequences.
    auto series = [](quint64 seed) {
        return playSeries(
            GameMode::Chelebi, levelChooser(Level::Beginner, 1), randomChooser(2), 12, seed);
    };
    const SeriesResult a = series(3);
    const SeriesResult b = series(3);
    QCOMPARE(a.wins, b.wins);
    QCOMPARE(a.points, b.points);
    QCOMPARE(a.turns, b.turns);
    QCOMPARE(a.decisions, b.decisions);
    QCOMPARE(a.score, b.score);
    QCOMPARE(a.games, 12);
    // Undecided games count towards the total, so every game is either won by one side or
    // undecided.
    QCOMPARE(a.wins[0] + a.wins[1] + a.undecided, 12);
    // Another seed throws other dice.
    QVERIFY(series(4).turns != a.turns || series(5).turns != a.turns);
}

// Wilson's interval, worked by hand: 50 of 100 gives 0.5 +- 1.96 * 0.0510 / 1.0384.
void TestSelfPlay::confidenceInterval()
{
    // 1.0384 is 1 + 1.96^2 / 100, and the margin comes to about 0.096.
    const Interval half = confidence95(50, 100);
    QCOMPARE(half.share, 0.5);
    QVERIFY(qAbs(half.low - 0.4038) < 1e-3);
    QVERIFY(qAbs(half.high - 0.5962) < 1e-3);
    // With every game won the centre is (1 + 0.096) / 1.192 and the margin 0.096 / 1.192: they add
    // up to exactly 1, and the lower end is about 0.839.
    const Interval all = confidence95(20, 20);
    QCOMPARE(all.high, 1.0);
    QVERIFY(all.low > 0.83 && all.low < 0.84); // 1 / (1 + 1.96^2 / 20)
    // No games at all must give a share of 0, not a division by zero.
    QCOMPARE(confidence95(0, 0).share, 0.0);
}

void TestSelfPlay::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    // 0 for a series that was played, 2 for arguments that were refused.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected");
    QTest::newRow("names") << QStringList { "tabla", "random", "greedy", "3" } << 0
                           << "game tabla, 3 games";
    // Game and players may be given by number as well as by name, and the option may follow them.
    QTest::newRow("numbers and a seed") << QStringList { "2", "1", "random", "2", "--seed", "9" }
                                        << 0 << "game tapa, 2 games, seed 9";
    QTest::newRow("level name shown")
        << QStringList { "gulbara", "2", "random", "1" } << 0 << "Напреднал";
    QTest::newRow("no arguments") << QStringList {} << 2 << "usage";
    QTest::newRow("unknown game") << QStringList { "chess", "1", "2", "5" } << 2 << "unknown game";
    // 2 is tapa in the row above, and 4 is already past the last game.
    QTest::newRow("game number out of range")
        << QStringList { "4", "1", "2", "5" } << 2 << "unknown game";
    // Levels run from 1 to 3. This row and the next try the values just outside, once for each
    // player.
    QTest::newRow("level 0") << QStringList { "tabla", "0", "2", "5" } << 2 << "unknown player";
    QTest::newRow("level 4") << QStringList { "tabla", "1", "4", "5" } << 2 << "unknown player";
    QTest::newRow("no games") << QStringList { "tabla", "1", "2", "0" } << 2
                              << "bad number of games";
    QTest::newRow("games not a number")
        << QStringList { "tabla", "1", "2", "x" } << 2 << "bad number of games";
    // The fifth value is refused, not ignored.
    QTest::newRow("too many arguments")
        << QStringList { "tabla", "1", "2", "5", "6" } << 2 << "four arguments";
    QTest::newRow("seed without a value")
        << QStringList { "tabla", "1", "2", "5", "--seed" } << 2 << "--seed needs a number";
}

void TestSelfPlay::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, expected);
    // No row expects -1, so a code that was never set fails the comparison.
    int result = -1;
    const QString text = run(args, &result);
    QCOMPARE(result, code);
    // Only a fragment has to appear, and a failure prints the whole text.
    QVERIFY2(text.contains(expected), qPrintable(text));
}

// Runs without a display, as the command line is tested through a string stream.
QTEST_GUILESS_MAIN(TestSelfPlay)
#include "tst_selfplay.moc"
