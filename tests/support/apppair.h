// Two complete copies of the program in one process, each with its own settings store,
// connected over 127.0.0.1 through their control windows with the two-copies switch, as
// two players on one computer would do it: the TwoCopies variant of whole programs. Their
// game windows' timers tick them, so a tick of this pair's clock is a millisecond of the
// event loop; the records in flight are read off both copies' histories. Used by the
// end-to-end tests and the screenshot tool. Message boxes are answered by a handler that
// records them.
#pragma once

#include "twocopies.h"
#include "ui/application.h"

#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace tabla::testsupport {

class AppPair : public TwoCopies
{
public:
    QTemporaryDir dir;
    std::unique_ptr<Application> first; // the copy started first; it connects (initiator)
    std::unique_ptr<Application> second; // the copy started second on the same computer
    QStringList boxes; // texts of the message boxes shown, in order

    // basePort: both copies' port; with the switch down they listen on basePort - 5000 and
    // basePort + 5000.
    explicit AppPair(int basePort, const QString &firstName = QStringLiteral("Аня"),
        const QString &secondName = QStringLiteral("Боби"));
    ~AppPair();

    // Shows both game windows side by side.
    void show();

    // The animations are counted in ticks; tests run them at one tick per millisecond.
    void fastTicks();

    // Both players press "Двама на един комп"; the first types 127.0.0.1 and presses
    // "Включи се". True once both copies run a session.
    bool connectThroughControlWindows(int timeoutMs = 10000);

    // Runs the event loop, a millisecond at a time, until done() holds, tallying the games
    // at each step; false when limitMs have passed first.
    bool tickUntil(const std::function<bool()> &done, int limitMs = 2000) override;

    qsizetype inFlight() const override;
    // Runs the event loop until the sockets have delivered what was sent, for up to 5 s.
    bool deliver() override;

protected:
    const Engine &copy(Side side) const override;
    void tickCopy(Side) override { }
    void afterTick() override;

private:
    Application::Options options(
        int port, bool secondInstance, const QString &file, const QString &name);
};

// One step of a player who clicks whatever the game asks for: a die to throw, a die to
// carry, or a checker that can move with the carried die. False when nothing was to do.
bool playOneStep(Application &copy);

} // namespace tabla::testsupport
