// Two complete copies of the program in one process, each with its own settings store,
// connected over 127.0.0.1 through their control windows with the two-copies switch, as
// two players on one computer would do it. Used by the end-to-end tests and the screenshot
// tool. Message boxes are answered by a handler that records them.
#pragma once

#include "engine/engine.h"
#include "link/connection.h"
#include "pointer.h"
#include "ui/application.h"
#include "ui/chatwindow.h"
#include "ui/controlwindow.h"
#include "ui/gamewindow.h"
#include "ui/helpwindow.h"
#include "ui/messagebox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

namespace tabla::test {

class AppPair
{
public:
    QTemporaryDir dir;
    std::unique_ptr<Application> first; // the copy started first; it connects (initiator)
    std::unique_ptr<Application> second; // the copy started second on the same computer
    QStringList boxes; // texts of the message boxes shown, in order

    // basePort: both copies' port; with the switch down they listen on basePort - 5000 and
    // basePort + 5000.
    explicit AppPair(int basePort, const QString &firstName = QStringLiteral("Аня"),
        const QString &secondName = QStringLiteral("Боби"))
    {
        setMessageBoxHandler([this](QWidget *, const QString &text, QMessageBox::StandardButtons) {
            boxes << text;
            return QMessageBox::Ok;
        });
        first = std::make_unique<Application>(
            options(basePort, false, QStringLiteral("first.ini"), firstName));
        second = std::make_unique<Application>(
            options(basePort, true, QStringLiteral("second.ini"), secondName));
    }

    ~AppPair()
    {
        second.reset();
        first.reset();
        setMessageBoxHandler({});
    }

    // Shows both game windows side by side.
    void show()
    {
        first->gameWindow().move(0, 0);
        second->gameWindow().move(520, 0);
        first->show();
        second->show();
    }

    // The animations are counted in ticks; tests run them at one tick per millisecond.
    void fastTicks()
    {
        first->gameWindow().tickTimer->setInterval(1);
        second->gameWindow().tickTimer->setInterval(1);
    }

    // Both players press "Двама на един комп"; the first types 127.0.0.1 and presses
    // "Включи се". True once both copies run a session.
    bool connectThroughControlWindows(int timeoutMs = 10000)
    {
        QTest::mouseClick(first->controlWindow().twoOnCompButton, Qt::LeftButton);
        QTest::mouseClick(second->controlWindow().twoOnCompButton, Qt::LeftButton);
        first->controlWindow().addressBox->setEditText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(first->controlWindow().connectButton, Qt::LeftButton);
        return waitFor(
            [this] { return first->engine().sessionActive && second->engine().sessionActive; },
            timeoutMs);
    }

    template <typename Condition> static bool waitFor(Condition condition, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QTest::qWait(1);
        }
        return true;
    }

    // One step of a player who clicks whatever the game asks for: a die to throw, a die to
    // carry, or a checker that can move with the carried die. False when nothing was to do.
    static bool playOneStep(Application &copy)
    {
        Engine &engine = copy.engine();
        GameWindow &window = copy.gameWindow();
        window.render();
        if (engine.diceRolling || engine.moveAnimating || engine.gameOverShowing)
            return false;
        if (engine.turnState() == TurnState::Throw) {
            clickAt(window.dieLeft, QPoint(5, 5));
            return true;
        }
        if (engine.turnState() != TurnState::Play && engine.turnState() != TurnState::FinishDouble)
            return false;
        if (!engine.dieAttached) {
            if (engine.leftPlayable && !engine.leftUsed)
                clickAt(window.dieLeft, QPoint(5, 5));
            else if (engine.rightPlayable && !engine.rightUsed)
                clickAt(window.dieRight, QPoint(5, 5));
            else
                return false;
            return engine.dieAttached;
        }
        // The bar first, then the points from the far end, then the home board.
        for (int row : { int(MyBar), 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9,
                 8, 7, 6, 5, 4, 3, 2, 1 }) {
            if (!engine.canMove(row, engine.selectedValue))
                continue;
            const int id = engine.topChecker(row);
            if (!isValidCheckerId(id))
                continue;
            QWidget *checker = window.checkers[size_t(id)];
            clickAt(checker, QPoint(checker->width() / 2, checker->height() / 2));
            return engine.moveAnimating;
        }
        // The carried die cannot move anything: take the other one.
        if (engine.leftSelected && engine.rightPlayable && !engine.rightUsed)
            clickAt(window.dieRight, QPoint(5, 5));
        else if (engine.rightSelected && engine.leftPlayable && !engine.leftUsed)
            clickAt(window.dieLeft, QPoint(5, 5));
        return false;
    }

private:
    Application::Options options(
        int port, bool secondInstance, const QString &file, const QString &name)
    {
        const QString path = dir.filePath(file);
        {
            QSettings store(path, QSettings::IniFormat);
            store.setValue(QStringLiteral("MyName"), name);
            store.setValue(QStringLiteral("NamesCount"), 0);
        }
        Application::Options options;
        options.listenPort = port;
        options.secondInstance = secondInstance;
        options.settings
            = [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
        return options;
    }
};

} // namespace tabla::test
