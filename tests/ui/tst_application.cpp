// One copy of the program as it starts: on a first start (an empty settings store) the
// warning and the help come from the event loop, after every window exists, and no box
// holds the loop while the link runs.
#include "netcopies.h"
#include "offscreenscreens.h"
#include "ui/application.h"
#include "ui/chatwindow.h"
#include "ui/controlwindow.h"
#include "ui/gamewindow.h"
#include "ui/helpwindow.h"
#include "ui/messagebox.h"
#include "ui/programicon.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMutex>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace tabla;

// The windows' places these tests remember and check lie on one large screen; windows are
// kept on the screen they open on, and the default offscreen screen is only 800 x 600.
static const bool largeScreen = tabla::testsupport::useOffscreenScreens(
    "[" + tabla::testsupport::offscreenScreen("large", 0, 0, 1920, 1080, 1) + "]");

namespace {

using testsupport::freePort;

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

// A router played by the test: it answers at once with a set reply and logs what it was asked
// and on which thread. Shared with the test, so the log outlives the program's Router.
struct RouterLog
{
    QMutex mutex;
    QStringList calls; // "add 40000", "remove 40000"
    bool offThread = true; // every call came on another thread than the test's
    RouterReply reply { RouterReply::Outcome::Mapped, QStringLiteral("198.51.100.7"),
        QStringLiteral("UPnP"), 0 };

    QStringList taken()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
};

class LoggingBackend : public RouterBackend
{
public:
    explicit LoggingBackend(std::shared_ptr<RouterLog> log)
        : m_log(std::move(log))
    { }
    RouterReply addMapping(int port) override
    {
        log(QStringLiteral("add %1").arg(port));
        QMutexLocker lock(&m_log->mutex);
        return m_log->reply;
    }
    void removeMapping(int port) override { log(QStringLiteral("remove %1").arg(port)); }

private:
    void log(const QString &call)
    {
        QMutexLocker lock(&m_log->mutex);
        m_log->calls << call;
        if (QThread::currentThread() == qApp->thread())
            m_log->offThread = false;
    }
    std::shared_ptr<RouterLog> m_log;
};

// One copy with a settings store that is not a first start, and the test's router.
Application::Options routerOptions(
    const QString &settingsPath, int port, const std::shared_ptr<RouterLog> &log)
{
    {
        QSettings store(settingsPath, QSettings::IniFormat);
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    Application::Options options;
    options.listenPort = port;
    options.settings = [settingsPath] {
        return std::make_unique<QSettings>(settingsPath, QSettings::IniFormat);
    };
    options.routerBackend = [log] { return std::make_unique<LoggingBackend>(log); };
    return options;
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void firstStartWarningNotFromConstructor();
    void routerFollowsTheBoxAndThePort();
    void routerWishIsRememberedAcrossStarts();
    void routerThatSaysNoGivesOneQuietLine_data();
    void routerThatSaysNoGivesOneQuietLine();
    void secondCopyOpensItsWindowsAside();
    void windowPlacesAreRememberedPerCopy();
    void controlWindowOpensOverItsGameWindow();
    void everyWindowHasTheProgramIcon();
    void programIconIsItsPictureFiles();
    void startAfterFirstPaintListensOnceTheBoardIsOut_data();
    void startAfterFirstPaintListensOnceTheBoardIsOut();
    void startAfterFirstPaintKeepsTheFirstStartNotice();
    void controlWindowIsBuiltWhenFirstShown();
    void takenPortIsNamedWithWhatToDo();
    void secondCopyKeepsANameOfItsOwn();
};

void TestApplication::routerFollowsTheBoxAndThePort()
{
    const int base = testsupport::freeBasePort();
    QVERIFY(base);
    QTemporaryDir dir;
    auto log = std::make_shared<RouterLog>();
    QStringList boxes;
    const MessageBoxHandler previous
        = setMessageBoxHandler([&](QWidget *, const QString &text, QMessageBox::StandardButtons) {
              boxes << text;
              return QMessageBox::Ok;
          });
    {
        Application app(routerOptions(dir.filePath(QStringLiteral("Ploven.conf")), base, log));
        ControlWindow &control = app.controlWindow();
        control.show();
        QTest::qWait(50);
        QVERIFY2(log->taken().isEmpty(), "the router is asked before the player ticked the box");
        QVERIFY(control.routerLabel->text().isEmpty());

        QTest::mouseClick(control.routerBox, Qt::LeftButton);
        QTRY_COMPARE(control.ipEdit->text(), QStringLiteral("198.51.100.7"));
        QCOMPARE(control.routerLabel->text(),
            QStringLiteral("Рутерът отвори порт %1 (UPnP).").arg(base));
        QCOMPARE(log->taken(), QStringList { QStringLiteral("add %1").arg(base) });

        // The two-copies switch moves the listening port, and the mapping with it.
        QTest::mouseClick(control.twoOnCompButton, Qt::LeftButton);
        QTRY_COMPARE(control.routerLabel->text(),
            QStringLiteral("Рутерът отвори порт %1 (UPnP).").arg(base - 5000));
        QCOMPARE(log->taken(),
            (QStringList { QStringLiteral("add %1").arg(base),
                QStringLiteral("remove %1").arg(base),
                QStringLiteral("add %1").arg(base - 5000) }));

        QTest::mouseClick(control.routerBox, Qt::LeftButton);
        QTRY_COMPARE(control.routerLabel->text(), QStringLiteral("Портът в рутера е затворен."));
        QCOMPARE(control.ipEdit->text(), QString());
        QCOMPARE(log->taken().last(), QStringLiteral("remove %1").arg(base - 5000));

        QTest::mouseClick(control.routerBox, Qt::LeftButton);
        QTRY_COMPARE(control.ipEdit->text(), QStringLiteral("198.51.100.7"));
    }
    // The end of the program removes the mapping.
    QCOMPARE(log->taken().last(), QStringLiteral("remove %1").arg(base - 5000));
    QCOMPARE(log->taken().size(), 6);
    QVERIFY(log->offThread);
    setMessageBoxHandler(previous);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
}

void TestApplication::routerWishIsRememberedAcrossStarts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    auto log = std::make_shared<RouterLog>();
    const int port = freePort();
    {
        Application app(routerOptions(path, port, log));
        app.controlWindow().show();
        QTest::mouseClick(app.controlWindow().routerBox, Qt::LeftButton);
        QTRY_COMPARE(log->taken().size(), 1);
    }
    QCOMPARE(log->taken().size(), 2);
    // The next start asks the router by itself, without showing the control window.
    Application app(routerOptions(path, port, log));
    QVERIFY(app.controlWindow().routerBox->isChecked());
    QTRY_COMPARE(app.controlWindow().ipEdit->text(), QStringLiteral("198.51.100.7"));
    QCOMPARE(log->taken().last(), QStringLiteral("add %1").arg(port));
}

void TestApplication::routerThatSaysNoGivesOneQuietLine_data()
{
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("line");
    QTest::newRow("no router") << int(RouterReply::Outcome::NoRouter)
                               << "Не намерих рутер, който да отваря портове.";
    QTest::newRow("refused") << int(RouterReply::Outcome::Refused)
                             << "Рутерът отказа да отвори порт %1.";
}

void TestApplication::routerThatSaysNoGivesOneQuietLine()
{
    QFETCH(int, outcome);
    QFETCH(QString, line);
    QTemporaryDir dir;
    auto log = std::make_shared<RouterLog>();
    log->reply.outcome = RouterReply::Outcome(outcome);
    QStringList boxes;
    const MessageBoxHandler previous
        = setMessageBoxHandler([&](QWidget *, const QString &text, QMessageBox::StandardButtons) {
              boxes << text;
              return QMessageBox::Ok;
          });
    const int port = freePort();
    {
        Application app(routerOptions(dir.filePath(QStringLiteral("Ploven.conf")), port, log));
        app.controlWindow().show();
        QTest::mouseClick(app.controlWindow().routerBox, Qt::LeftButton);
        QTRY_COMPARE(app.controlWindow().routerLabel->text(), line.arg(port));
        QCOMPARE(app.controlWindow().ipEdit->text(), QString());
        QTest::qWait(50);
    }
    setMessageBoxHandler(previous);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'|')));
}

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
    // A box from the start (a port taken meanwhile by another program) must not hold the test.
    const MessageBoxHandler previous = setMessageBoxHandler(
        [](QWidget *, const QString &, QMessageBox::StandardButtons) { return QMessageBox::Ok; });
    const auto restore = qScopeGuard([&] { setMessageBoxHandler(previous); });
    QTemporaryDir dir;
    Copy copy(dir.filePath(QStringLiteral("Ploven.conf")), false);
    for (QWidget *window : std::initializer_list<QWidget *> { &copy.app->gameWindow(),
             &copy.app->helpWindow(), &copy.app->controlWindow(), &copy.app->chatWindow() }) {
        const QIcon icon = window->windowIcon();
        QVERIFY2(!icon.isNull(), qPrintable(window->objectName()));
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(64, 64)));
    }
}

void TestApplication::programIconIsItsPictureFiles()
{
    // The pictures built into the program are exactly what its PNG files (installed for the
    // desktop too) decode to: no size missing, none extra, no pixel different.
    const QIcon icon = programIcon();
    const QList<int> sizes { 16, 22, 24, 32, 48, 64 };
    QCOMPARE(icon.availableSizes().size(), sizes.size());
    for (const int size : sizes) {
        const QString file = QStringLiteral(TABLA_ICON_DIR "/tabla-%1.png").arg(size);
        const QImage expected(file, "png");
        QVERIFY2(!expected.isNull(), qPrintable(file));
        const QImage shown = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(shown.size(), QSize(size, size));
        QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32),
            expected.convertToFormat(QImage::Format_ARGB32));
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

    // The timer's tick opens the help, and then the event loop shows the warning as a real
    // box that does not hold the loop: opened after the manual beside the board, the box
    // stands over it, where its button can be seen (opened first, the manual covered it).
    QTRY_COMPARE(visibleBoxes(ControlWindow::FirstStartText).size(), 1);
    QVERIFY2(app.helpWindow().isVisible(), "the first-start box opened before the manual");
    QVERIFY(!app.engine().showHelpPending());
    QMessageBox *box = visibleBoxes(ControlWindow::FirstStartText).first();
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QVERIFY(box->isVisible());

    box->close();
    QTRY_VERIFY(visibleBoxes(ControlWindow::FirstStartText).isEmpty());
}

namespace {

// A copy that leaves the link and the control window for after its first paint, on a store
// of its own; with firstStart the store is empty.
std::unique_ptr<Application> deferredCopy(
    const QString &path, int port, bool firstStart, int firstPaintWaitMs = 500)
{
    if (!firstStart) {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    Application::Options options;
    options.listenPort = port;
    options.startAfterFirstPaint = true;
    options.firstPaintWaitMs = firstPaintWaitMs;
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    return std::make_unique<Application>(std::move(options));
}

enum class StartTrigger { Shown, ShownButNeverPainted, ControlWindowAsked };

} // namespace

void TestApplication::startAfterFirstPaintListensOnceTheBoardIsOut_data()
{
    QTest::addColumn<StartTrigger>("trigger");
    QTest::newRow("game window painted") << StartTrigger::Shown;
    // A window that is never exposed (mapped on another desktop) is never painted: the link
    // must listen all the same.
    QTest::newRow("game window never painted") << StartTrigger::ShownButNeverPainted;
    // Whatever needs the control window before the first paint gets a complete start.
    QTest::newRow("control window asked for first") << StartTrigger::ControlWindowAsked;
}

void TestApplication::startAfterFirstPaintListensOnceTheBoardIsOut()
{
    QFETCH(StartTrigger, trigger);
    // A box that the start opens (a port that cannot be listened on) is recorded rather than
    // left waiting for a click the test never gives.
    QStringList boxes;
    const MessageBoxHandler previous
        = setMessageBoxHandler([&](QWidget *, const QString &text, QMessageBox::StandardButtons) {
              boxes << text;
              return QMessageBox::Ok;
          });
    const auto restore = qScopeGuard([&] { setMessageBoxHandler(previous); });
    QTemporaryDir dir;
    const int port = freePort();
    // The wait for the first paint is so long that only the paint itself (or the wait, where
    // the window is never painted) can have completed the start within a test's timeout.
    const int wait = trigger == StartTrigger::ShownButNeverPainted ? 200 : 3600 * 1000;
    auto app = deferredCopy(dir.filePath(QStringLiteral("Ploven.conf")), port, false, wait);

    // Built and placed, but nothing of the link listens yet.
    QCOMPARE(app->gameWindow().pos(), QPoint(256, 197));
    QVERIFY(!app->startCompleted());
    QVERIFY(!app->connection().isListening());
    QCoreApplication::processEvents();
    QVERIFY2(!app->startCompleted(), "the start went on before the window was shown");

    switch (trigger) {
    case StartTrigger::Shown:
        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(&app->gameWindow()));
        QTRY_VERIFY(app->startCompleted());
        break;
    case StartTrigger::ShownButNeverPainted:
        app->show();
        app->gameWindow().hide();
        QTRY_VERIFY2(app->startCompleted(), qPrintable(boxes.join(QLatin1Char('\n'))));
        break;
    case StartTrigger::ControlWindowAsked:
        app->controlWindow();
        QVERIFY(app->startCompleted());
        break;
    }
    QVERIFY2(app->connection().isListening(), qPrintable(boxes.join(QLatin1Char('\n'))));
    QCOMPARE(app->connection().serverPort(), port);
    QCOMPARE(app->controlWindow().portLabel->text(), QStringLiteral("Порт %1").arg(port));
    QVERIFY(!app->controlWindow().isVisible());

    // The control window works as in a start that did everything at once.
    app->showControlWindow();
    QTRY_VERIFY(app->controlWindow().isVisible());
    QCOMPARE(app->controlWindow().nameEdit->text(), QStringLiteral("NoName"));
}

void TestApplication::startAfterFirstPaintKeepsTheFirstStartNotice()
{
    QTemporaryDir dir;
    auto app = deferredCopy(dir.filePath(QStringLiteral("Ploven.conf")), freePort(), true);
    QVERIFY(!app->engine().showHelpPending());
    app->show();
    // After the board: the help, then over it the warning as a box that does not hold the loop.
    QTRY_COMPARE(visibleBoxes(ControlWindow::FirstStartText).size(), 1);
    QVERIFY(app->helpWindow().isVisible());
    QVERIFY(app->connection().isListening());
    for (QMessageBox *box : visibleBoxes(ControlWindow::FirstStartText))
        box->close();
    QTRY_VERIFY(visibleBoxes(ControlWindow::FirstStartText).isEmpty());
}

// The program keeps what the control window shows from its start, but builds the window only
// when the player opens it: until then the link and the engine read and change that state
// (the address book, the name, the port label, the chat button), and the window, once built,
// shows all of it and hands the player's edits back to the link.
void TestApplication::controlWindowIsBuiltWhenFirstShown()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("MyName"), QStringLiteral("Мария"));
        store.setValue(QStringLiteral("a1"), QStringLiteral("10.1.1.1"));
        store.setValue(QStringLiteral("n1"), QStringLiteral("Първи"));
    }
    const int port = freePort();
    auto app = deferredCopy(path, port, false);
    // deferredCopy wrote a count of 0 for a start that is not a first one; the book has one.
    QSettings(path, QSettings::IniFormat).setValue(QStringLiteral("NamesCount"), 1);
    app->show();
    QVERIFY(QTest::qWaitForWindowExposed(&app->gameWindow()));
    QTRY_VERIFY(app->startCompleted());
    QVERIFY(app->connection().isListening());
    QVERIFY2(!app->controlWindowBuilt(), "the control window was built before it was shown");

    // What the link asks and does meanwhile goes to the state and the store.
    LinkUi &ui = *app;
    EngineHost &host = *app;
    QCOMPARE(host.myName(), QStringLiteral("Мария"));
    QCOMPARE(ui.gameName(), GameNames[0]);
    ui.rememberPartner(QStringLiteral("192.0.2.9"), QStringLiteral("Петя"));
    host.setChatEnabled(true);
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("a2")).toString(),
        QStringLiteral("192.0.2.9"));
    QCOMPARE(ui.ipText(), QStringLiteral("192.0.2.9  Петя"));
    QVERIFY(!app->controlWindowBuilt());

    app->showControlWindow();
    QVERIFY(app->controlWindowBuilt());
    ControlWindow &control = app->controlWindow();
    QTRY_VERIFY(control.isVisible());
    QCOMPARE(control.nameEdit->text(), QStringLiteral("Мария"));
    QCOMPARE(control.portLabel->text(), QStringLiteral("Порт %1").arg(port));
    QCOMPARE(control.addressBox->count(), 2);
    QCOMPARE(control.addressBox->itemText(0), QStringLiteral("10.1.1.1  Първи"));
    QCOMPARE(control.addressBox->currentText(), QStringLiteral("192.0.2.9  Петя"));
    QVERIFY(control.chatButton->isEnabled());

    // The player's edits reach the link, and a changed name is stored when the window hides.
    control.nameEdit->setText(QStringLiteral("Мими"));
    control.gameList->setCurrentIndex(2);
    control.addressBox->setEditText(QStringLiteral("198.51.100.4"));
    QCOMPARE(host.myName(), QStringLiteral("Мими"));
    QCOMPARE(ui.gameName(), GameNames[2]);
    QCOMPARE(ui.ipText(), QStringLiteral("198.51.100.4"));
    ui.hideControlWindow();
    QCOMPARE(QSettings(path, QSettings::IniFormat).value(QStringLiteral("MyName")).toString(),
        QStringLiteral("Мими"));
}

// The socket layer says only "Адресът вече се използва"; the player is told which port and
// what to do.
void TestApplication::takenPortIsNamedWithWhatToDo()
{
    QTcpServer other;
    QVERIFY(other.listen(QHostAddress::Any, quint16(freePort())));
    const int port = other.serverPort();
    QStringList boxes;
    const MessageBoxHandler previous
        = setMessageBoxHandler([&](QWidget *, const QString &text, QMessageBox::StandardButtons) {
              boxes << text;
              return QMessageBox::Ok;
          });
    const auto restore = qScopeGuard([&] { setMessageBoxHandler(previous); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    Application::Options options;
    options.listenPort = port;
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    Application app(std::move(options));
    QVERIFY(!app.connection().isListening());
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(QStringLiteral("Портът %1 не може да се използва: ").arg(port)),
        qPrintable(boxes[0]));
    QVERIFY(boxes[0].contains(QStringLiteral("стартирайте тази с друг порт")));
    QVERIFY(boxes[0].contains(QStringLiteral("tabla 45000")));
    // The socket's own reason is kept in it.
    QVERIFY(boxes[0].section(QStringLiteral(": "), 1).section(u'.', 0, 0).size() > 3);
}

// Two players on one computer, one copy each: each copy keeps its own name across starts.
void TestApplication::secondCopyKeepsANameOfItsOwn()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ploven.conf"));
    {
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("MyName"), QStringLiteral("Иван"));
    }
    const auto typeName = [](Application &app, const QString &name) {
        ControlWindow &control = app.controlWindow();
        app.showControlWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&control));
        control.nameEdit->clear();
        for (const QChar c : name)
            QTest::sendKeyEvent(
                QTest::Click, control.nameEdit, Qt::Key_unknown, QString(c), Qt::NoModifier);
        control.hide(); // the name is stored as the window goes
    };
    {
        Copy first(path, false);
        Copy second(path, true);
        // Until it has a name of its own, the second copy starts from the first one's.
        QCOMPARE(second.app->controlState().myName(), QStringLiteral("Иван"));
        typeName(*second.app, QStringLiteral("Мария"));
        QCOMPARE(second.app->myName(), QStringLiteral("Мария"));
        QCOMPARE(first.app->myName(), QStringLiteral("Иван"));
    }
    QSettings store(path, QSettings::IniFormat);
    QCOMPARE(store.value(QStringLiteral("MyName")).toString(), QStringLiteral("Иван"));
    Copy first(path, false);
    Copy second(path, true);
    QCOMPARE(first.app->myName(), QStringLiteral("Иван"));
    QCOMPARE(second.app->myName(), QStringLiteral("Мария"));
    // The first copy's own edit leaves the second copy's name alone.
    typeName(*first.app, QStringLiteral("Петър"));
    Copy firstAgain(path, false);
    Copy secondAgain(path, true);
    QCOMPARE(firstAgain.app->myName(), QStringLiteral("Петър"));
    QCOMPARE(secondAgain.app->myName(), QStringLiteral("Мария"));
}

QTEST_MAIN(TestApplication)
#include "tst_application.moc"
