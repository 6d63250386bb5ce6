// Windows on small and scaled screens: every window opens wholly on the screen it opens on,
// remembered places included; the game window fits the low screens of scaled desktops, its
// board shrinking, and maximised it shows every control.
#include "apppair.h"
#include "bot/computercopy.h"
#include "netcopies.h"
#include "offscreenscreens.h"
#include "ui/application.h"
#include "ui/chatwindow.h"
#include "ui/controlwindow.h"
#include "ui/gamewindow.h"
#include "ui/helpwindow.h"
#include "ui/messagebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;

namespace {

// Side by side, in logical pixels: 1600 x 1000 at a scale of 2, 1920 x 1080 at 2, 1366 x 768
// at 1.25 and a small 1024 x 600 at 1.
const QRect Scaled1600 { 0, 0, 800, 500 };
const QRect Scaled1920 { 800, 0, 960, 540 };
const QRect Scaled1366 { 1760, 0, 1093, 614 };
const QRect Small1024 { 2853, 0, 1024, 600 };

const bool screens = testsupport::useOffscreenScreens("["
    + testsupport::offscreenScreen("scaled1600", 0, 0, 800, 500, 2) + ", "
    + testsupport::offscreenScreen("scaled1920", 800, 0, 960, 540, 2) + ", "
    + testsupport::offscreenScreen("scaled1366", 1760, 0, 1093, 614, 1.25) + ", "
    + testsupport::offscreenScreen("small1024", 2853, 0, 1024, 600, 1) + "]");

// A copy of the program whose settings store remembers where its game and chat windows stood.
struct Copy
{
    Copy(const QString &path, std::optional<QPoint> gamePlace, std::optional<QPoint> chatPlace,
        bool second = false)
    {
        {
            QSettings store(path, QSettings::IniFormat);
            store.setValue(QStringLiteral("NamesCount"), 0);
            const QString places = second ? QStringLiteral("WindowPlaces/second/")
                                          : QStringLiteral("WindowPlaces/first/");
            if (gamePlace)
                store.setValue(places + QStringLiteral("game"), *gamePlace);
            if (chatPlace)
                store.setValue(places + QStringLiteral("chat"), *chatPlace);
        }
        Application::Options options;
        options.listenPort = testsupport::freePort();
        options.secondInstance = second;
        options.settings
            = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
        app = std::make_unique<Application>(std::move(options));
    }
    std::unique_ptr<Application> app;
};

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether the two copies' game windows stand visibly apart.
bool gameWindowsApart(const Copy &first, const Copy &second)
{
    const QPoint apart = first.app->gameWindow().frameGeometry().topLeft()
        - second.app->gameWindow().frameGeometry().topLeft();
    return apart.manhattanLength() >= Application::SecondCopyOffset.x();
}

// Whether a control lies wholly inside its window's client area, so nothing of it is cut.
bool wholeInWindow(const QWidget *control)
{
    const QWidget *window = control->window();
    const QRect inWindow(control->mapTo(window, QPoint(0, 0)), control->size());
    return window->rect().contains(inWindow);
}

} // namespace

class TestScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(screens, "the offscreen platform is needed for these screens");
        QCOMPARE(QGuiApplication::screens().size(), 4);
        QScreen *scaled = QGuiApplication::screenAt(Scaled1600.center());
        QVERIFY(scaled);
        QCOMPARE(scaled->geometry(), Scaled1600);
        QCOMPARE(scaled->devicePixelRatio(), 2.0);
    }

    void cleanup() { setMessageBoxHandler({}); }

    void fitIntoArea_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QRect>("fitted");
        const QRect screen(0, 0, 1024, 600);
        const QSize small(100, 100);
        QTest::newRow("inside stays where it is")
            << QRect(10, 20, 500, 400) << screen << small << QRect(10, 20, 500, 400);
        QTest::newRow("just inside at the far corner")
            << QRect(524, 200, 500, 400) << screen << small << QRect(524, 200, 500, 400);
        // The second copy: its connect button stood off the right edge.
        QTest::newRow("off the right edge moves left")
            << QRect(796, 141, 507, 556) << screen << small << QRect(517, 44, 507, 556);
        QTest::newRow("above and left of the area moves in")
            << QRect(-30, -10, 500, 400) << screen << small << QRect(0, 0, 500, 400);
        QTest::newRow("taller than the area gets its height")
            << QRect(100, 50, 507, 700) << screen << small << QRect(100, 0, 507, 600);
        QTest::newRow("never below its minimum, title bar kept on the area")
            << QRect(100, 50, 507, 700) << screen << QSize(507, 650) << QRect(100, 0, 507, 650);
        QTest::newRow("an area away from the origin (a second screen)") << QRect(
            100, 100, 400, 300) << QRect(1760, 0, 1093, 614) << small << QRect(1760, 100, 400, 300);
        QTest::newRow("wider and taller than a small area")
            << QRect(0, 0, 1200, 900) << QRect(0, 0, 800, 500) << small << QRect(0, 0, 800, 500);
    }

    void fitIntoArea()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QSize, minimum);
        QFETCH(QRect, fitted);
        QCOMPARE(tabla::fitIntoArea(frame, area, minimum), fitted);
    }

    void gameWindowOpensWhollyOnItsScreen_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("remembered");
        QTest::addColumn<bool>("boardShrinks");
        // The scaled screen: the place (256, 197) came back doubled.
        QTest::newRow("1600x1000 at 2, a doubled place") << Scaled1600 << QPoint(514, 434) << true;
        QTest::newRow("1920x1080 at 2")
            << Scaled1920 << Scaled1920.topLeft() + QPoint(256, 197) << true;
        QTest::newRow("1366x768 at 1.25")
            << Scaled1366 << Scaled1366.topLeft() + QPoint(256, 197) << false;
        // The second copy on a 1024 x 600 screen.
        QTest::newRow("1024x600, off the right edge")
            << Small1024 << Small1024.topLeft() + QPoint(796, 141) << false;
    }

    void gameWindowOpensWhollyOnItsScreen()
    {
        QFETCH(QRect, screen);
        QFETCH(QPoint, remembered);
        QFETCH(bool, boardShrinks);
        QTemporaryDir dir;
        Copy copy(dir.filePath(QStringLiteral("Ploven.conf")), remembered, std::nullopt);
        GameWindow &game = copy.app->gameWindow();
        // Before it is shown the window's place is the corner of the frame to come: a window
        // manager's title bar and borders, as large as assumed, still end on the screen.
        const QScreen *target = QGuiApplication::screenAt(screen.center());
        QVERIFY(target);
        const QRect planned(game.pos(), game.size().grownBy(AssumedFrame));
        QVERIFY2(target->availableGeometry().contains(planned),
            qPrintable(describe(planned) + QStringLiteral(" on ")
                + describe(target->availableGeometry())));
        copy.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(&game));
        QCOMPARE(game.screen()->geometry(), screen);
        const QRect available = game.screen()->availableGeometry();
        QTRY_VERIFY2(available.contains(game.frameGeometry()),
            qPrintable(
                describe(game.frameGeometry()) + QStringLiteral(" on ") + describe(available)));

        // Every control of the bars shows whole, and the board fills what is left.
        for (const QWidget *control : std::initializer_list<const QWidget *> { game.connectButton,
                 game.readyLabel, game.hintLabel, game.autoAttachCaption, game.autoAttachBox,
                 game.resignButton, game.pipLabel })
            QVERIFY2(wholeInWindow(control), qPrintable(control->objectName()));
        QVERIFY(wholeInWindow(game.boardPanel));
        QCOMPARE(game.infoBar->geometry().bottom(), game.height() - 1);
        QCOMPARE(game.boardView->height() < 449, boardShrinks);
        if (boardShrinks) {
            // Smaller, the board keeps its proportions (489 x 449) and stands in the middle.
            const QSize board = game.boardView->size();
            QVERIFY2(qAbs(board.width() * 449 - board.height() * 489) <= 449,
                qPrintable(describe(game.boardView->geometry())));
            QVERIFY(board.height() >= GameWindow::MinimumBoardHeight);
            QCOMPARE(game.engine().geometry().boardWidth, board.width());
            const int left = game.boardPanel->x();
            const int right = game.width() - game.boardPanel->geometry().right() - 1;
            QVERIFY(qAbs(left - right) <= 1);
        }
    }

    void maximisedGameWindowShowsEveryControl()
    {
        QTemporaryDir dir;
        Copy copy(dir.filePath(QStringLiteral("Ploven.conf")), QPoint(20, 20), std::nullopt);
        GameWindow &game = copy.app->gameWindow();
        copy.app->show();
        QVERIFY(QTest::qWaitForWindowExposed(&game));
        game.showMaximized();
        QTRY_VERIFY(game.isMaximized());
        QTRY_VERIFY(game.height() <= Scaled1600.height());
        QVERIFY(game.height() >= 400);
        for (const QWidget *control : std::initializer_list<const QWidget *> {
                 game.hintLabel, game.autoAttachCaption, game.resignButton, game.pipLabel })
            QVERIFY2(wholeInWindow(control), qPrintable(control->objectName()));
        QCOMPARE(game.statusBar->mapTo(&game, QPoint(0, game.statusBar->height())).y()
                + game.infoBar->height(),
            game.height());
    }

    // Two copies on one 1024 x 600 screen, the second stepped aside from the first, each with
    // its manual open: the manual docked at the screen's right edge must not pull both game
    // windows onto one spot.
    void secondCopyStaysApartWithTheManualOpen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
        // Where a first start puts them: the second copy stepped aside from the first.
        const QPoint place = Small1024.topLeft() + QPoint(256, 197);
        Copy first(path, place, std::nullopt);
        Copy second(path, place + Application::SecondCopyOffset, std::nullopt, true);
        QVERIFY(gameWindowsApart(first, second));
        for (Copy *copy : { &first, &second }) {
            copy->app->show();
            QVERIFY(QTest::qWaitForWindowExposed(&copy->app->gameWindow()));
            copy->app->helpWindow().show();
        }
        GameWindow &firstGame = first.app->gameWindow();
        GameWindow &secondGame = second.app->gameWindow();
        HelpWindow &firstHelp = first.app->helpWindow();
        HelpWindow &secondHelp = second.app->helpWindow();
        // Docked: each manual stands at its game window's right, the first pair at the edge.
        QTRY_COMPARE(firstHelp.frameGeometry().right(), Small1024.right());
        QTRY_COMPARE(firstHelp.x(), firstGame.frameGeometry().right() + 1);
        QTRY_COMPARE(secondHelp.x(), secondGame.frameGeometry().right() + 1);
        QTest::qWait(3 * HelpWindow::DockMilliseconds);
        QCOMPARE(firstHelp.frameGeometry().right(), Small1024.right());
        const QPoint apart
            = firstGame.frameGeometry().topLeft() - secondGame.frameGeometry().topLeft();
        QVERIFY2(apart.manhattanLength() >= Application::SecondCopyOffset.x(),
            qPrintable(describe(firstGame.frameGeometry()) + QStringLiteral(" and ")
                + describe(secondGame.frameGeometry())));
        for (const QWidget *window : std::initializer_list<const QWidget *> {
                 &firstGame, &secondGame, &firstHelp, &secondHelp })
            QVERIFY2(Small1024.contains(window->frameGeometry()),
                qPrintable(describe(window->frameGeometry())));
    }

    // On a 1024 x 600 screen the control window, centred over the game window, stood over the
    // result panel in the middle of the board: open when the game ended (the player came to
    // change the computer's level), and opened again once the result is shown.
    void resultIsNotHiddenUnderTheControlWindow()
    {
        setMessageBoxHandler([](QWidget *, const QString &, QMessageBox::StandardButtons) {
            return QMessageBox::Yes;
        });
        QTemporaryDir dir;
        Copy copy(dir.filePath(QStringLiteral("Ploven.conf")),
            Small1024.topLeft() + QPoint(256, 197), std::nullopt);
        Application &app = *copy.app;
        app.show();
        GameWindow &game = app.gameWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&game));
        game.tickTimer->setInterval(1);
        ControlWindow &control = app.controlWindow();
        app.showControlWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QTest::mouseClick(control.computerButton, Qt::LeftButton);
        QVERIFY(app.computerGameRunning());
        app.computerCopy()->setPause(0);
        if (!control.isVisible())
            app.showControlWindow();
        // The player throws when it is their turn, and gives up the game with a mars.
        QTRY_VERIFY_WITH_TIMEOUT(
            (testsupport::playOneStep(app), game.resignButton->isEnabled()), 20000);
        QTest::mouseClick(game.resignButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(game.gameResultPanel->isVisible(), 20000);
        QVERIFY(control.isVisible());

        const QRect available = game.screen()->availableGeometry();
        QCOMPARE(available, Small1024);
        const QRect result(
            game.gameResultPanel->mapToGlobal(QPoint(0, 0)), game.gameResultPanel->size());
        // The control window's place centred over the game window covers the result.
        const QRect centred(game.frameGeometry().center() - control.frameGeometry().center()
                + control.frameGeometry().topLeft(),
            control.frameGeometry().size());
        QVERIFY2(centred.intersects(result), qPrintable(describe(centred)));
        QTRY_VERIFY2(!control.frameGeometry().intersects(result),
            qPrintable(
                describe(control.frameGeometry()) + QStringLiteral(" over ") + describe(result)));
        QVERIFY2(available.contains(control.frameGeometry()),
            qPrintable(describe(control.frameGeometry())));

        control.hide();
        app.showControlWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QVERIFY(game.gameResultPanel->isVisible());
        QTRY_VERIFY2(!control.frameGeometry().intersects(result),
            qPrintable(
                describe(control.frameGeometry()) + QStringLiteral(" over ") + describe(result)));
        QVERIFY2(available.contains(control.frameGeometry()),
            qPrintable(describe(control.frameGeometry())));
        // Dismissed, the result leaves the control window where the player finds it: centred.
        QTest::mouseClick(game.gameResultButton, Qt::LeftButton);
        QVERIFY(!game.gameResultPanel->isVisible());
        control.hide();
        app.showControlWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QTRY_VERIFY(control.frameGeometry().intersects(result));
    }

    // A chat window remembered off the screen, and the control window over a game window at
    // the screen's corner, open wholly on the screen too.
    void otherWindowsOpenOnTheScreen()
    {
        QStringList boxes;
        setMessageBoxHandler([&](QWidget *, const QString &text, QMessageBox::StandardButtons) {
            boxes << text;
            return QMessageBox::Ok;
        });
        QTemporaryDir dir;
        const QPoint corner = Small1024.topLeft() + QPoint(1024 - 100, 600 - 60);
        Copy copy(dir.filePath(QStringLiteral("Ploven.conf")), corner, corner);
        copy.app->show();
        GameWindow &game = copy.app->gameWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&game));
        ChatWindow &chat = copy.app->chatWindow();
        chat.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chat));
        const QRect available = game.screen()->availableGeometry();
        QCOMPARE(available, Small1024);
        QTRY_VERIFY2(
            available.contains(chat.frameGeometry()), qPrintable(describe(chat.frameGeometry())));

        ControlWindow &control = copy.app->controlWindow();
        // The control window is centred over the game window; over one that stands partly off
        // the screen (the window manager let the player drag it there) it stays on the screen.
        game.move(Small1024.topLeft() + QPoint(800, 400));
        copy.app->showControlWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        QTRY_VERIFY2(available.contains(control.frameGeometry()),
            qPrintable(describe(control.frameGeometry())));
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
    }
};

QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
