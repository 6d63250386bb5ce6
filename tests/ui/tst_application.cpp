// One copy of the program as it starts: on a first start (an empty settings store) the
// warning and the help come from the event loop, after every window exists, and no box
// holds the loop while the link runs.
#include "ui/application.h"
#include "ui/chatwindow.h"
#include "ui/controlwindow.h"
#include "ui/gamewindow.h"
#include "ui/helpwindow.h"
#include "ui/messagebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using namespace tabla;

namespace {

// A port of its own for every test run, so parallel runs do not meet.
int freePort()
{
    static int next = 45000 + int(QCoreApplication::applicationPid() % 3000) * 3;
    return next++;
}

QList<QMessageBox *> visibleBoxes(const QString &text)
{
    QList<QMessageBox *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->text() == text)
            found.append(box);
    }
    return found;
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void firstStartWarningNotFromConstructor();
    void secondCopyOpensItsWindowsAside();
    void windowPlacesAreRememberedPerCopy();
    void controlWindowOpensOverItsGameWindow();
    void everyWindowHasTheProgramIcon();
};

namespace {

// A copy of the program on a settings store shared with other copies (one computer), past
// its first start so no warning comes.
struct Copy
{
    explicit Copy(const QString &path, bool second)
    {
        {
            QSettings store(path, QSettings::IniFormat);
            store.setValue(QStringLiteral("NamesCount"), 0);
        }
        Application::Options options;
        options.listenPort = freePort();
        options.secondInstance = second;
        options.settings
            = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
        app = std::make_unique<Application>(std::move(options));
    }
    std::unique_ptr<Application> app;
};

} // namespace

void TestApplication::secondCopyOpensItsWindowsAside()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    Copy first(path, false);
    Copy second(path, true);
    const QPoint game = first.app->gameWindow().pos();
    const QPoint chat = first.app->chatWindow().pos();
    QCOMPARE(game, QPoint(256, 197));
    QCOMPARE(second.app->gameWindow().pos(), game + Application::SecondCopyOffset);
    QCOMPARE(second.app->chatWindow().pos(), chat + Application::SecondCopyOffset);
    QVERIFY(!Application::SecondCopyOffset.isNull());
}

void TestApplication::windowPlacesAreRememberedPerCopy()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    {
        Copy first(path, false);
        first.app->gameWindow().move(100, 120);
        first.app->chatWindow().show();
        first.app->chatWindow().move(600, 50);
        first.app->saveWindowPlaces();
        Copy second(path, true);
        second.app->gameWindow().move(700, 300);
        second.app->saveWindowPlaces(); // its chat window was never shown: not stored
    }
    Copy first(path, false);
    QCOMPARE(first.app->gameWindow().pos(), QPoint(100, 120));
    QCOMPARE(first.app->chatWindow().pos(), QPoint(600, 50));
    Copy second(path, true);
    QCOMPARE(second.app->gameWindow().pos(), QPoint(700, 300));
    QCOMPARE(second.app->chatWindow().pos(), QPoint(718, 161) + Application::SecondCopyOffset);

    // The address book and the name live in the same store and are untouched.
    QSettings store(path, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("NamesCount")).toInt(), 0);
}

void TestApplication::controlWindowOpensOverItsGameWindow()
{
    QTemporaryDir dir;
    Copy copy(dir.filePath(QStringLiteral("Ploven.conf")), true);
    Application &app = *copy.app;
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app.gameWindow()));
    app.gameWindow().move(300, 200);
    app.showControlWindow();
    // Already in place when it appears: centred over the game window.
    const QRect game = app.gameWindow().frameGeometry();
    const QRect control = app.controlWindow().frameGeometry();
    QCOMPARE(control.center().x() / 2, game.center().x() / 2);
    QCOMPARE(control.center().y() / 2, game.center().y() / 2);
    QTRY_VERIFY(app.controlWindow().isVisible());
    QCOMPARE(app.controlWindow().frameGeometry().topLeft(), control.topLeft());
}

void TestApplication::everyWindowHasTheProgramIcon()
{
    QTemporaryDir dir;
    Copy copy(dir.filePath(QStringLiteral("Ploven.conf")), false);
    for (QWidget *window :
        std::initializer_list<QWidget *> { &copy.app->gameWindow(), &copy.app->helpWindow(),
            &copy.app->controlWindow(), &copy.app->chatWindow() }) {
        const QIcon icon = window->windowIcon();
        QVERIFY2(!icon.isNull(), qPrintable(window->objectName()));
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(64, 64)));
    }
}

void TestApplication::firstStartWarningNotFromConstructor()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    Application::Options options;
    options.listenPort = freePort();
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };

    // Boxes asked for while the application is built are recorded, not shown: a modal one
    // there would run the program inside its own loop.
    QStringList boxesInConstructor;
    setMessageBoxHandler([&](QWidget *, const QString &text, QMessageBox::StandardButtons) {
        boxesInConstructor << text;
        return QMessageBox::Ok;
    });
    Application app(options);
    setMessageBoxHandler({});

    QVERIFY2(boxesInConstructor.isEmpty(), qPrintable(boxesInConstructor.join(u'|')));
    QVERIFY(app.engine().showHelpPending());
    QVERIFY(!app.helpWindow().isVisible());
    app.show();

    // The event loop shows the warning as a real box that does not hold the loop, and the
    // timer's tick opens the help while the box is still open.
    QTRY_COMPARE(visibleBoxes(ControlWindow::FirstStartText).size(), 1);
    QMessageBox *box = visibleBoxes(ControlWindow::FirstStartText).first();
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QTRY_VERIFY(app.helpWindow().isVisible());
    QVERIFY(!app.engine().showHelpPending());
    QVERIFY(box->isVisible());

    box->close();
    QTRY_VERIFY(visibleBoxes(ControlWindow::FirstStartText).isEmpty());
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
