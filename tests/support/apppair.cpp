#include "apppair.h"

#include "engine/engine.h"
#include "enginechecks.h"
#include "netcopies.h"
#include "pointer.h"
#include "ui/controlwindow.h"
#include "ui/gamewindow.h"
#include "ui/messagebox.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

namespace tabla::testsupport {

AppPair::AppPair(int basePort, const QString &firstName, const QString &secondName)
{
    // Installed before the copies exist, so that a box shown while they start is recorded as well.
    // The handler keeps a pointer to this object, so it must be removed before the object goes.
    setMessageBoxHandler([this](QWidget *, const QString &text, QMessageBox::StandardButtons) {
        boxes << text;
        return QMessageBox::Ok;
    });
    first = std::make_unique<Application>(
        options(basePort, false, QStringLiteral("first.ini"), firstName));
    second = std::make_unique<Application>(
        options(basePort, true, QStringLiteral("second.ini"), secondName));
}

AppPair::~AppPair()
{
    // The copies go before the handler is cleared, since a box shown during their shutdown still
    // needs it.
    second.reset();
    first.reset();
    setMessageBoxHandler({});
}

void AppPair::show()
{
    first->gameWindow().move(0, 0);
    second->gameWindow().move(520, 0);
    first->show();
    second->show();
}

void AppPair::fastTicks()
{
    first->gameWindow().tickTimer->setInterval(1);
    second->gameWindow().tickTimer->setInterval(1);
}

bool AppPair::connectThroughControlWindows(int timeoutMs)
{
    QTest::mouseClick(first->controlWindow().twoOnCompButton, Qt::LeftButton);
    QTest::mouseClick(second->controlWindow().twoOnCompButton, Qt::LeftButton);
    first->controlWindow().addressBox->setEditText(QStringLiteral("127.0.0.1"));
    QTest::mouseClick(first->controlWindow().connectButton, Qt::LeftButton);
    return tickUntil(
        [this] { return first->engine().sessionActive() && second->engine().sessionActive(); },
        timeoutMs);
}

bool AppPair::tickUntil(const std::function<bool()> &done, int limitMs)
{
    return waitFor(
        [&] {
            observe();
            return done();
        },
        limitMs, 1);
}

qsizetype AppPair::inFlight() const
{
    using Kind = SessionHistory::Entry::Kind;
    const SessionHistory &a = engineA().history();
    const SessionHistory &b = engineB().history();
    return a.records(Kind::Sent).size() - b.records(Kind::Received).size()
        + b.records(Kind::Sent).size() - a.records(Kind::Received).size();
}

bool AppPair::deliver()
{
    return waitFor([this] { return inFlight() == 0; }, 5000, 1);
}

const Engine &AppPair::copy(Side side) const
{
    return side == Side::A ? first->engine() : second->engine();
}

void AppPair::afterTick()
{
    QTest::qWait(1);
}

bool playOneStep(Application &copy)
{
    Engine &engine = copy.engine();
    GameWindow &window = copy.gameWindow();
    window.render();
    if (animating(engine) || engine.animation().gameOverShowing)
        return false;
    if (engine.turnState() == TurnState::Throw) {
        clickAt(window.dieLeft, QPoint(5, 5));
        return true;
    }
    if (!isPlaying(engine.turnState()))
        return false;
    if (!engine.dice().dieAttached) {
        if (engine.dice().leftPlayable && !engine.dice().leftUsed)
            clickAt(window.dieLeft, QPoint(5, 5));
        else if (engine.dice().rightPlayable && !engine.dice().rightUsed)
            clickAt(window.dieRight, QPoint(5, 5));
        else
            return false;
        return engine.dice().dieAttached;
    }
    // The bar first, then the points from the far end, then the home board.
    for (int row : { int(MyBar), 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8,
             7, 6, 5, 4, 3, 2, 1 }) {
        if (!engine.canMove(row, engine.dice().selectedValue))
            continue;
        const int id = engine.topChecker(row);
        if (!isValidCheckerId(id))
            continue;
        QWidget *checker = window.checkers[size_t(id)];
        clickAt(checker, QPoint(checker->width() / 2, checker->height() / 2));
        return engine.animation().moveAnimating;
    }
    // The carried die cannot move anything: take the other one.
    if (engine.dice().leftSelected && engine.dice().rightPlayable && !engine.dice().rightUsed)
        clickAt(window.dieRight, QPoint(5, 5));
    else if (engine.dice().rightSelected && engine.dice().leftPlayable && !engine.dice().leftUsed)
        clickAt(window.dieLeft, QPoint(5, 5));
    return false;
}

Application::Options AppPair::options(
    int port, bool secondInstance, const QString &file, const QString &name)
{
    const QString path = dir.filePath(file);
    {
        // The inner block destroys the store, which writes the file out before an Application
        // opens the same path.
        QSettings store(path, QSettings::IniFormat);
        store.setValue(QStringLiteral("MyName"), name);
        store.setValue(QStringLiteral("NamesCount"), 0);
    }
    Application::Options options;
    options.listenPort = port;
    options.secondInstance = secondInstance;
    // The path is captured by value, because the function is called after this one has returned.
    options.settings = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    return options;
}

} // namespace tabla::testsupport
