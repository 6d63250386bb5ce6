// Games against the computer's copy, engine against engine in one process: a person's copy
// played by the random player, the computer's copy by the driver and a player of each
// level, joined by the in-memory link. Everything runs step by step from the test loop.
#include "ai/player.h"
#include "bot/driver.h"
#include "bot/locallink.h"
#include "bot/playworker.h"
#include "enginechecks.h"
#include "enginepair.h"
#include "enginescript.h"
#include "model/plays.h"
#include "twocopies.h"

#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

// Sends what an engine sends through one end of the local link.
class LinkHost : public EngineHost
{
public:
    // Set only after construction, because the link takes both engines and each engine takes its
    // host. It must point to the link before either engine sends a record, as sendRecord uses it
    // directly.
    bot::LocalLink *link = nullptr;
    bot::LocalLink::End end = bot::LocalLink::End::First;
    QString name;
    void sendRecord(const Record &record) override { link->send(end, record); }
    QString myName() override { return name; }
};

// The play is one the game model lists for the task.
bool isListed(const ai::Task &task, const model::Play &play)
{
    // A double is listed by stage, starting from the moves already given in the task. Any other
    // throw is listed from both dice at once.
    const std::vector<model::Play> plays = task.die1 == task.die2
        ? model::doubleStagePlays(task.position, task.die1, task.moves)
        : model::legalPlays(task.position, task.die1, task.die2);
    // Plays match by the position they reach and their number of moves, so the same checkers moved
    // in another order still count as listed.
    for (const model::Play &listed : plays) {
        if (listed.position == play.position && listed.moveCount == play.moveCount)
            return true;
    }
    return false;
}

} // namespace

class TestComputerGame : public QObject
{
    Q_OBJECT

private slots:
    void wholeGames_data();
    void wholeGames();
    void playHint_data();
    void playHint();
    void levelChangedOnTheWorkerAnswersTheNextRequests();
};

void TestComputerGame::wholeGames_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("games");
    QTest::addColumn<quint32>("seed");
    // The loop index serves both as the row's place in GameNames and as part of its seed: the
    // first game gets seed 11, the second 12. Each beginner row runs three games.
    for (int i = 0; i < int(GameNames.size()); ++i)
        QTest::addRow("%s, beginner", qPrintable(GameNames[size_t(i)]))
            << i << 1 << 3 << quint32(11 + i);
    QTest::addRow("tabla, advanced") << 2 << 2 << 2 << quint32(31);
    QTest::addRow("gulbara, master") << 3 << 3 << 2 << quint32(37);
    QTest::addRow("chelebi, master") << 5 << 3 << 2 << quint32(41);
}

void TestComputerGame::wholeGames()
{
    QFETCH(int, game);
    QFETCH(int, level);
    QFETCH(int, games);
    QFETCH(quint32, seed);

    LinkHost personHost;
    LinkHost computerHost;
    Engine person(&personHost);
    Engine computer(&computerHost);
    bot::LocalLink link(person, computer, false);
    // Both hosts must know the link before the handshake, which sends the first records.
    personHost.link = computerHost.link = &link;
    personHost.name = QStringLiteral("Ана");
    computerHost.name = QStringLiteral("Компютър");
    // The person's host keeps the default First end, so the ends follow the order in which the
    // engines were given to the link.
    computerHost.end = bot::LocalLink::End::Second;
    // The two engines get different dice seeds, fixed by the row: seed 11 gives 78 and 79.
    seedDice(person, seed * 7u + 1);
    seedDice(computer, seed * 7u + 2);
    person.drawBoard();
    computer.drawBoard();

    RandomPlayer human(person, seed);
    human.resignPerMille = 5;
    ai::Level strength = ai::Level::Beginner;
    QVERIFY(ai::levelFromNumber(level, strength));
    ai::Player player(strength, seed);
    bot::Driver driver(computer);
    GameTally tally;

    person.setInitiator(true);
    person.startHandshake(GameNames[size_t(game)], personHost.name);
    // One delivery must carry the whole handshake, replies included, since both sessions are
    // checked right after it.
    link.deliver();
    QVERIFY(person.sessionActive());
    QVERIFY(computer.sessionActive());
    QCOMPARE(computer.partnerName(), toWire(QStringLiteral("Ана")));

    int plays = 0;
    long long step = 0;
    // The bound grows with the games asked for, 1200000 steps for three, so a game that gets stuck
    // fails below instead of looping forever.
    const long long limit = 400000LL * games;
    for (; step < limit; ++step) {
        tally.observeGames(person, computer);
        // Stopping needs equal counts of finished games, an empty link and two idle engines.
        // Otherwise one copy could still be ahead of the other when boards and scores are compared
        // after the loop.
        if (tally.gamesDoneA >= games && tally.gamesDoneA == tally.gamesDoneB
            && link.inFlight() == 0 && isIdle(person) && isIdle(computer))
            break;
        // The person may act on every third step only, which leaves steps between for records and
        // ticks to move the game on.
        if (human.wantsToAct() && step % 3 == 0)
            human.act();
        QVERIFY2(human.error().isEmpty(), qPrintable(human.error()));
        // The driver does its other actions itself and stops at NeedPlay for a choice. The play is
        // checked against the task before takePlay hands it back.
        if (driver.act() == bot::Driver::Action::NeedPlay) {
            const model::Play play = player.choose(driver.task());
            QVERIFY2(isListed(driver.task(), play),
                qPrintable(QStringLiteral("not a legal play: %1 in %2")
                               .arg(bot::playText(play), driver.task().position.toText())));
            driver.takePlay(play);
            ++plays;
        }
        // Records from this step's actions arrive before the clocks tick; the second delivery
        // carries what the ticks sent, before the tally is checked.
        link.deliver();
        if (person.timerEnabled())
            person.tick();
        if (computer.timerEnabled())
            computer.tick();
        link.deliver();
        const QString bad = tally.checkGameEnds();
        QVERIFY2(
            bad.isEmpty(), qPrintable(bad + u'\n' + tally.describeGames(person, computer, step)));
    }
    QVERIFY2(step < limit,
        qPrintable(QStringLiteral("the games did not end\n")
            + tally.describeGames(person, computer, step)));
    QVERIFY2(driver.faults() == 0, qPrintable(driver.lastFault()));
    // Guards against a run that passes without the computer's player ever choosing a play.
    QVERIFY(plays > 0);
    QCOMPARE(tally.checkGamesDone(), QString());
    const QString mirror = boardsMirror(person, computer);
    QVERIFY2(mirror.isEmpty(), qPrintable(mirror));
    // Each copy keeps the score from its own side, so one of them is swapped before comparing.
    QCOMPARE(person.score(), computer.score().swapped());
    const model::Score &score = person.score();
    // A week counts as 7 points here, and the total must be at least one point per game: for three
    // games, 2 and 1 with no weeks is just enough.
    QCOMPARE(score.myWeekPoints + score.partnerWeekPoints + 7 * (score.myWeeks + score.partnerWeeks)
            >= games,
        true);
}

void TestComputerGame::playHint_data()
{
    QTest::addColumn<QString>("position");
    QTest::addColumn<int>("die1");
    QTest::addColumn<int>("die2");
    QTest::addColumn<QString>("hint");
    // Each throw can be played one way only, so every level, the strongest included, must
    // give this play.
    QTest::newRow("one checker runs both dice")
        << "tabla 13:m mtray:m14 1:p15" << 6 << 5 << "13/7 7/2";
    // From the bar a 6 enters on 25 - 6 = 19, and the 5 then goes on to 14.
    QTest::newRow("entering from the bar")
        << "tabla mbar:m mtray:m14 1:p15" << 6 << 5 << "бар/19 19/14";
    QTest::newRow("the last checker borne off")
        << "tabla 3:m mtray:m14 24:p15" << 6 << 5 << "3/вън";
    QTest::newRow("a double with one checker")
        << "tabla 24:m mtray:m14 1:p15" << 2 << 2 << "24/22 22/20 20/18 18/16";
    // The 6 would land on 7, held by two partner checkers, so the 5 must go first: 13 to 8, then 8
    // to 2.
    QTest::newRow("one die blocked") << "tabla 13:m mtray:m14 7:p2 1:p13" << 6 << 5 << "13/8 8/2";
}

void TestComputerGame::playHint()
{
    QFETCH(QString, position);
    QFETCH(int, die1);
    QFETCH(int, die2);
    QFETCH(QString, hint);

    const std::optional<model::Position> pos = model::Position::fromText(position);
    QVERIFY(pos);
    Engine e;
    startPlaying(e, pos->mode());
    e.setPosition(*pos);
    throwAndLand(e, die1, die2);
    QCOMPARE(e.turnState(), TurnState::Play);

    const std::optional<ai::Task> task = bot::taskFor(e, true);
    QVERIFY(task);
    // The task must hold the very position set up, or the hint would answer another board.
    QCOMPARE(task->position, *pos);
    ai::Player master(ai::Level::Master);
    QCOMPARE(bot::playText(master.choose(*task)), hint);
}

QTEST_GUILESS_MAIN(TestComputerGame)
// The worker's level changes for the requests made after setLevel: their answers are those of
// a player of the new level (the Advanced player has no random error, so its answers are fixed
// by the tasks alone), while the answer to a request made before stays the old level's.
void TestComputerGame::levelChangedOnTheWorkerAnswersTheNextRequests()
{
    // The opening throws of ordinary tabla, where the beginner's error often picks another play.
    std::vector<ai::Task> tasks;
    // With die2 below die1 this gives the 15 unequal throws, from 2-1 to 6-5, and no doubles.
    for (int die1 = 2; die1 <= 6; ++die1) {
        for (int die2 = 1; die2 < die1; ++die2) {
            ai::Task task;
            task.position = model::Position::start(GameMode::Tabla);
            task.die1 = die1;
            task.die2 = die2;
            task.firstTurn = true;
            tasks.push_back(task);
        }
    }
    constexpr quint64 Seed = 5;
    std::vector<model::Play> beginner, advanced;
    {
        // Both players start from the worker's seed, so the beginner's first choice here can be
        // compared with the worker's first answer.
        ai::Player b(ai::Level::Beginner, Seed);
        ai::Player a(ai::Level::Advanced, Seed);
        for (const ai::Task &task : tasks) {
            beginner.push_back(b.choose(task));
            advanced.push_back(a.choose(task));
        }
    }
    int differ = 0;
    for (size_t i = 0; i < tasks.size(); ++i)
        differ += beginner[i].position == advanced[i].position ? 0 : 1;
    QVERIFY2(differ > 0, "the two levels must choose apart somewhere for the check to tell");

    bot::PlayWorker worker(ai::Level::Beginner, Seed);
    std::vector<model::Play> answers;
    // Not waited for, so the level changes right after the request; its answer must still be the
    // beginner's.
    worker.request(tasks[0], [&](const model::Play &play) { answers.push_back(play); });
    worker.setLevel(ai::Level::Advanced);
    QCOMPARE(worker.level(), ai::Level::Advanced);
    for (size_t i = 1; i < tasks.size(); ++i)
        worker.request(tasks[i], [&](const model::Play &play) { answers.push_back(play); });
    // Waits with the event loop running until all 15 answers are in. They are compared by index,
    // so they must come in the order of the requests.
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), tasks.size(), 30000);
    QVERIFY(answers[0].position == beginner[0].position);
    for (size_t i = 1; i < tasks.size(); ++i)
        QVERIFY2(answers[i].position == advanced[i].position, qPrintable(QString::number(i)));
}

#include "tst_computergame.moc"
