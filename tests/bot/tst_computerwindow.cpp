// A game against the computer through the windows: "Игра с компютъра" in the control
// window starts it, the player clicks the game window until the game is over, F3 shows the
// strongest level's play, a partner who connects meanwhile is turned away, and
// "Изключи се" ends it.
#include "apppair.h"
#include "bot/computercopy.h"
#include "bot/driver.h"
#include "enginechecks.h"
#include "model/plays.h"
#include "netcopies.h"
#include "ui/gamewindow.h"
#include "ui/linktexts.h"
#include "ui/messagebox.h"

#include <QComboBox>
#include <QHostAddress>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;
using namespace tabla::testsupport;

class TestComputerWindow : public QObject
{
    Q_OBJECT

private slots:
    void oneGameThroughTheWindows();
    void levelChangesDuringTheGame();
    void resultOfAnEarlierSessionGoesWhenTheNextStarts();
    void hintMarksItsPlayAndJudgesTheLast();
};

void TestComputerWindow::oneGameThroughTheWindows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("MyName"), QStringLiteral("Ана"));
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    const int port = freeBasePort();
    QVERIFY(port != 0);
    QStringList boxes;
    setMessageBoxHandler([&boxes](QWidget *, const QString &text, QMessageBox::StandardButtons) {
        boxes << text;
        return QMessageBox::Yes;
    });

    Application::Options options;
    options.listenPort = port;
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    Application app(std::move(options));
    app.show();
    app.gameWindow().tickTimer->setInterval(1);
    QVERIFY(app.connection().isListening());

    ControlWindow &control = app.controlWindow();
    control.show();
    QVERIFY(control.computerButton->isEnabled());
    control.gameList->setCurrentIndex(2); // "Табла"
    control.levelList->setCurrentIndex(2); // "Майстор"
    QCOMPARE(control.levelList->currentText(), QStringLiteral("Майстор"));
    QTest::mouseClick(control.computerButton, Qt::LeftButton);
    QVERIFY(app.computerGameRunning());
    bot::ComputerCopy *computer = app.computerCopy();
    QVERIFY(computer);
    computer->setPause(0);
    QVERIFY(waitFor([&] { return app.engine().sessionActive(); }, 5000, 1));
    Engine &person = app.engine();
    QVERIFY(person.isInitiator());
    QCOMPARE(person.partnerName(), toWire(QStringLiteral("Компютър Майстор")));
    QVERIFY(!control.chatButton->isEnabled());
    QVERIFY(!control.computerButton->isEnabled());
    QTRY_COMPARE(control.connectButton->text(), QStringLiteral("Изключи се"));

    // A partner who connects now is closed, and the game goes on.
    QTcpSocket intruder;
    intruder.connectToHost(QHostAddress::LocalHost, quint16(port));
    QVERIFY(
        waitFor([&] { return intruder.state() == QAbstractSocket::UnconnectedState; }, 5000, 1));
    QVERIFY(person.sessionActive());
    QVERIFY(!app.connection().gameSocketActive());

    // The player plays until the first game is scored; F3 is pressed once while the player
    // has dice to play.
    bool hinted = false;
    const model::Score before = person.score();
    const bool done = waitFor(
        [&] {
            if (!(person.score() == before))
                return true;
            if (!hinted && isPlaying(person.turnState()) && !animating(person)
                && person.dice().movesPlayed == 0 && !person.dice().leftUsed
                && !person.dice().rightUsed && !person.dice().isDouble) {
                const std::optional<ai::Task> task = bot::taskFor(person, true);
                QTest::keyClick(&app.gameWindow(), Qt::Key_F3);
                // The hint is one of the plays the game allows for these dice.
                QStringList allowed;
                for (const model::Play &play :
                    model::legalPlays(task->position, task->die1, task->die2))
                    allowed << bot::playText(play);
                if (waitFor([&] { return allowed.contains(person.view().hintText); }, 5000, 1))
                    hinted = true;
                else
                    return true;
            }
            playOneStep(app);
            return false;
        },
        240000, 1);
    QVERIFY2(done, qPrintable(dumpState(person)));
    QVERIFY2(hinted, qPrintable(person.view().hintText));
    QVERIFY(person.score().myWeekPoints + person.score().partnerWeekPoints >= 1);
    QVERIFY2(computer->driver().faults() == 0, qPrintable(computer->driver().lastFault()));
    // Each copy scores the game when its own end-of-game period is over.
    QTRY_VERIFY(person.score() == computer->engine().score().swapped());

    // "Изключи се" ends the game against the computer; the link takes partners again.
    QTest::mouseClick(control.connectButton, Qt::LeftButton);
    QVERIFY(!app.computerGameRunning());
    QVERIFY(!person.sessionActive());
    QVERIFY(!app.connection().localSession());
    QTRY_COMPARE(control.connectButton->text(), QStringLiteral("Включи се"));
    QTRY_VERIFY(control.computerButton->isEnabled());
    QVERIFY(boxes.contains(LinkTexts::ConfirmHangUpText));
    QVERIFY(!boxes.contains(LinkTexts::LinkLostText));
}

// The level list stays usable during a game against the computer: a new level counts at once,
// the game and its score go on, the player's window names the computer by its new level, and
// the choice is remembered.
void TestComputerWindow::levelChangesDuringTheGame()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("MyName"), QStringLiteral("Ана"));
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    const int port = freeBasePort();
    QVERIFY(port != 0);
    setMessageBoxHandler(
        [](QWidget *, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    Application::Options options;
    options.listenPort = port;
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    Application app(std::move(options));
    app.show();
    app.gameWindow().tickTimer->setInterval(1);

    ControlWindow &control = app.controlWindow();
    control.show();
    control.levelList->setCurrentIndex(0); // "Начинаещ"
    QTest::mouseClick(control.computerButton, Qt::LeftButton);
    QVERIFY(app.computerGameRunning());
    bot::ComputerCopy *computer = app.computerCopy();
    computer->setPause(0);
    Engine &person = app.engine();
    QVERIFY(waitFor([&] { return person.sessionActive(); }, 5000, 1));
    QCOMPARE(computer->level(), ai::Level::Beginner);
    QTRY_VERIFY(control.levelList->isEnabled());
    QVERIFY(!control.computerButton->isEnabled());

    // Two steps down the list with the keyboard, as a player would.
    control.levelList->setFocus();
    QTest::keyClick(control.levelList, Qt::Key_Down);
    QTest::keyClick(control.levelList, Qt::Key_Down);
    QCOMPARE(control.levelList->currentText(), QStringLiteral("Майстор"));
    QCOMPARE(computer->level(), ai::Level::Master);
    QCOMPARE(computer->name(), QStringLiteral("Компютър Майстор"));
    QVERIFY(person.sessionActive());
    QTRY_COMPARE(app.gameWindow().partnerLabel->text(), QStringLiteral("Играя с Компютър Майстор"));
    QVERIFY2(app.gameWindow().windowTitle().contains(QStringLiteral("Играя с Компютър Майстор")),
        qPrintable(app.gameWindow().windowTitle()));
    QCOMPARE(
        QSettings(path, QSettings::IniFormat).value(QStringLiteral("ComputerLevel")).toInt(), 3);

    // The game goes on against the new level until it is scored, with no fault on either side.
    const model::Score before = person.score();
    QVERIFY2(waitFor(
                 [&] {
                     if (!(person.score() == before))
                         return true;
                     playOneStep(app);
                     return false;
                 },
                 240000, 1),
        qPrintable(dumpState(person)));
    QVERIFY2(computer->driver().faults() == 0, qPrintable(computer->driver().lastFault()));
    QVERIFY(person.sessionActive());
    QCOMPARE(person.partnerFault(), QString());

    QTest::mouseClick(control.connectButton, Qt::LeftButton);
    QVERIFY(!app.computerGameRunning());
}

// A game given up against the computer leaves its result over the board; the player ends the
// session without dismissing it and starts a new one: the old result no longer stands over
// the new session's board (it showed the previous session's week there).
void TestComputerWindow::resultOfAnEarlierSessionGoesWhenTheNextStarts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    const int port = freeBasePort();
    QVERIFY(port != 0);
    setMessageBoxHandler(
        [](QWidget *, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Yes; });
    Application::Options options;
    options.listenPort = port;
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    Application app(std::move(options));
    app.show();
    GameWindow &game = app.gameWindow();
    game.tickTimer->setInterval(1);
    ControlWindow &control = app.controlWindow();
    control.show();
    Engine &person = app.engine();
    const auto startComputerGame = [&] {
        QTest::mouseClick(control.computerButton, Qt::LeftButton);
        QVERIFY(app.computerGameRunning());
        app.computerCopy()->setPause(0);
        QVERIFY(waitFor([&] { return person.sessionActive(); }, 5000, 1));
    };

    // Played until the resign button may be pressed, then the game is given up.
    const auto playAndResign = [&] {
        QVERIFY2(waitFor(
                     [&] {
                         if (game.resignButton->isEnabled() && !animating(person))
                             return true;
                         playOneStep(app);
                         return false;
                     },
                     60000, 1),
            qPrintable(dumpState(person)));
        QTest::mouseClick(game.resignButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(game.gameResultPanel->isVisible(), 10000);
    };

    startComputerGame();
    playAndResign();

    // "Изключи се" with the result still in view: it stays while no session runs.
    QTest::mouseClick(control.connectButton, Qt::LeftButton);
    QVERIFY(!person.sessionActive());
    QTRY_VERIFY(control.computerButton->isEnabled());
    QVERIFY(game.gameResultPanel->isVisible());

    startComputerGame();
    QTRY_VERIFY2(!game.gameResultPanel->isVisible(), "the earlier session's result still shows");
    // The new session's own result shows as before.
    playAndResign();
    QTest::mouseClick(control.connectButton, Qt::LeftButton);
}

namespace {

// The player's side of a game against the computer's Master, through the windows.
struct ComputerGame
{
    QTemporaryDir dir;
    std::unique_ptr<Application> app;

    bool start()
    {
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        {
            QSettings store(path, QSettings::IniFormat);
            store.setValue(QStringLiteral("MyName"), QStringLiteral("Ана"));
            store.setValue(QStringLiteral("NamesCount"), 0);
        }
        setMessageBoxHandler([](QWidget *, const QString &, QMessageBox::StandardButtons) {
            return QMessageBox::Yes;
        });
        Application::Options options;
        options.listenPort = freeBasePort();
        options.settings
            = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
        app = std::make_unique<Application>(std::move(options));
        app->show();
        app->gameWindow().tickTimer->setInterval(1);
        ControlWindow &control = app->controlWindow();
        control.show();
        control.gameList->setCurrentIndex(2); // "Табла"
        control.levelList->setCurrentIndex(2); // "Майстор"
        QTest::mouseClick(control.computerButton, Qt::LeftButton);
        if (!app->computerCopy())
            return false;
        app->computerCopy()->setPause(0);
        return waitFor([&] { return app->engine().sessionActive(); }, 5000, 1);
    }
};

// The checkers of the game window with a mark, by id.
QMap<int, int> markedCheckers(GameWindow &window)
{
    QMap<int, int> marked;
    for (int id = 1; id <= CheckerIdCount; ++id) {
        if (window.checkers[size_t(id)]->mark() != 0)
            marked[id] = window.checkers[size_t(id)]->mark();
    }
    return marked;
}

QList<int> shownTargets(GameWindow &window)
{
    QList<int> numbers;
    for (PieceWidget *target : window.hintTargets) {
        if (target->isVisible() && target->markKind() == PieceWidget::Mark::Lands)
            numbers << target->mark();
    }
    return numbers;
}

} // namespace

// F3 with dice to play marks on the board the checkers the hinted play moves, each with the
// number of its move, and where each move lands; the first move the player makes takes the
// marks away. Once the play is made, F3 says how far it fell short of the Master's.
void TestComputerWindow::hintMarksItsPlayAndJudgesTheLast()
{
    ComputerGame game;
    QVERIFY(game.start());
    Application &app = *game.app;
    Engine &person = app.engine();
    GameWindow &window = app.gameWindow();

    std::optional<model::Play> hinted;
    const bool shown = waitFor(
        [&] {
            if (isPlaying(person.turnState()) && !animating(person)
                && person.dice().movesPlayed == 0 && !person.dice().leftUsed
                && !person.dice().rightUsed && !person.dice().isDouble) {
                const std::optional<ai::Task> task = bot::taskFor(person, true);
                const std::vector<model::Play> plays
                    = model::legalPlays(task->position, task->die1, task->die2);
                if (plays.size() >= 2 && plays.front().moveCount == 2) {
                    QTest::keyClick(&window, Qt::Key_F3);
                    waitFor(
                        [&] {
                            for (const model::Play &play : plays) {
                                if (bot::playText(play) == person.view().hintText)
                                    hinted = play;
                            }
                            return hinted.has_value();
                        },
                        10000, 1);
                    return true;
                }
            }
            playOneStep(app);
            return false;
        },
        60000, 1);
    QVERIFY(shown);
    QVERIFY2(hinted, qPrintable(person.view().hintText));
    window.render();

    // Each marked checker is the player's and stands on the source of the move its number
    // names (the first that takes it); every move's landing is marked.
    const QMap<int, int> marked = markedCheckers(window);
    QVERIFY(!marked.isEmpty());
    const std::span<const model::Move> moves = hinted->moves();
    for (auto it = marked.begin(); it != marked.end(); ++it) {
        QVERIFY(isMine(it.key()));
        QVERIFY(it.value() >= 1 && it.value() <= int(moves.size()));
        QCOMPARE(person.rowOfChecker(it.key()), int(moves[size_t(it.value() - 1)].from));
    }
    QVERIFY(marked.values().contains(1));
    QList<int> numbers;
    for (int n = 1; n <= int(moves.size()); ++n)
        numbers << n;
    QCOMPARE(shownTargets(window), numbers);

    // The player's first move takes the marks away.
    QVERIFY(waitFor(
        [&] {
            playOneStep(app);
            return person.dice().leftUsed || person.dice().rightUsed;
        },
        10000, 1));
    window.render();
    QVERIFY(markedCheckers(window).isEmpty());
    QVERIFY(shownTargets(window).isEmpty());

    // The rest of the play, and then F3 while the player has no dice to play.
    QVERIFY(waitFor(
        [&] {
            if (!bot::taskFor(person, true) && !animating(person))
                return true;
            playOneStep(app);
            return false;
        },
        10000, 1));
    QTest::keyClick(&window, Qt::Key_F3);
    const QRegularExpression judged(
        QStringLiteral("^(Като Майстора|С \\d+,\\d{3} т\\. под Майстора)$"));
    QVERIFY2(waitFor([&] { return judged.match(person.view().hintText).hasMatch(); }, 10000, 1),
        qPrintable(person.view().hintText));
    QTest::mouseClick(app.controlWindow().connectButton, Qt::LeftButton);
    QVERIFY(!app.computerGameRunning());
}

QTEST_MAIN(TestComputerWindow)
#include "tst_computerwindow.moc"
