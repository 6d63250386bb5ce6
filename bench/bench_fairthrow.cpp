// A throw with shared dice over a slow link: two copies in one process, each with its own
// Connection, joined through a delaying proxy on 127.0.0.1 that holds every piece of data for
// a fixed time in each direction. Both copies tick every 16 ms, as the game window's timer
// does, and random players make the moves between the throws.
//
// Measured per throw, from the click on a die to the dice landing: the wall time and the
// number of ticks the throw rolled, the click coming at a random moment between two ticks
// (with a press, the press does). An ordinary throw lands on its tenth tick; a shared throw
// needs the partner's secret, one round trip, and rolls on until it comes, landing at once.
// Arguments: shared dice (0/1), added delay per direction in ms (a round trip adds twice it),
// and how long the player's button stays down on the die before the click (0: the click
// alone; a person's click holds it down for about 100 ms). With shared dice the press already
// asks for the partner's secret; the throw is measured from the click.
#include "delayproxy.h"
#include "netcopies.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

bool waitUntil(const std::function<bool()> &done, int ms = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Lets the event loop run for `ms` milliseconds. A timer of its own wakes the wait, which
// otherwise ends only with the next event, the next tick.
void runFor(int ms)
{
    bool done = false;
    QTimer::singleShot(ms, Qt::PreciseTimer, [&] { done = true; });
    waitUntil([&] { return done; });
}

bool isToThrow(const Engine &e)
{
    return (e.phase() == TurnPhase::Throw || e.phase() == TurnPhase::OpeningThrow) && !e.throwAwaited()
        && !e.animation().diceRolling && !e.animation().moveAnimating;
}

void SharedThrow(benchmark::State &state)
{
    const bool shared = state.range(0) != 0;
    const int delay = int(state.range(1));
    const int pressMs = int(state.range(2));

    // A listens on baseA - 5000 and connects to baseA + 5000; B (a second instance) listens
    // on baseB + 5000 and connects to baseB - 5000. The proxies sit on the ports each
    // connects to.
    // The four ports baseA +- 5000 and baseB +- 5000 must differ.
    const auto apart = [](int x, int y) { return x != y && std::abs(x - y) != 2 * Connection::TwoOnCompShift; };
    const int baseA = freeBasePort();
    int baseB = 0;
    for (int i = 0; i < 20 && (baseB == 0 || !apart(baseA, baseB)); ++i)
        baseB = freeBasePort();
    if (!baseA || !baseB || !apart(baseA, baseB)) {
        state.SkipWithError("no free ports");
        return;
    }
    NetCopy a(QStringLiteral("Ана"));
    NetCopy b(QStringLiteral("Борис"));
    if (shared) {
        a.engine.setOfferedFeatures(protocol::FeatureSet::all());
        b.engine.setOfferedFeatures(protocol::FeatureSet::all());
    }
    DelayProxy toB(delay, QHostAddress::LocalHost, baseB + Connection::TwoOnCompShift);
    DelayProxy toA(delay, QHostAddress::LocalHost, baseA - Connection::TwoOnCompShift);
    a.link.start(baseA, false);
    b.link.start(baseB, true);
    a.link.startListening();
    b.link.startListening();
    if (!a.link.setTwoOnComp(true) || !b.link.setTwoOnComp(true)
        || !toB.listen(QHostAddress::AnyIPv4, baseA + Connection::TwoOnCompShift)
        || !toA.listen(QHostAddress::AnyIPv4, baseB - Connection::TwoOnCompShift)) {
        state.SkipWithError("the copies or the proxies cannot listen");
        return;
    }

    long long ticksA = 0, ticksB = 0;
    QTimer clock;
    clock.setTimerType(Qt::PreciseTimer);
    clock.setInterval(16);
    QObject::connect(&clock, &QTimer::timeout, [&] {
        if (a.engine.timerEnabled()) {
            a.runTick();
            ++ticksA;
        }
        if (b.engine.timerEnabled()) {
            b.runTick();
            ++ticksB;
        }
    });
    clock.start();

    a.ui.game = GameNames[2];
    a.link.toggleConnection();
    if (!waitUntil([&] { return a.engine.sessionActive() && b.engine.sessionActive(); })
        || !waitUntil([&] { return a.engine.agreedFeatures() == b.engine.agreedFeatures(); })) {
        state.SkipWithError("the copies did not connect through the proxies");
        return;
    }
    if (shared && !waitUntil([&] { return a.engine.agreedFeatures().has(protocol::Feature::Dice); })) {
        state.SkipWithError("the copies did not agree on shared dice");
        return;
    }

    RandomPlayer playerA(a.engine, 1), playerB(b.engine, 2);
    for (RandomPlayer *p : { &playerA, &playerB }) {
        p->resignPerMille = 0;
        p->toggleAutoPerMille = 0;
        p->mayResign = [] { return false; };
    }

    QRandomGenerator phases(7);
    std::vector<double> millis;
    std::vector<long long> rolled;
    for (auto _ : state) {
        NetCopy *thrower = nullptr;
        if (!waitUntil([&] {
                // The copy that won the opening throws plays its dice, whichever threw last.
                for (auto [copy, player] : { std::pair(&a, &playerA), std::pair(&b, &playerB) }) {
                    const Engine &c = copy->engine;
                    if ((c.phase() == TurnPhase::Play || c.phase() == TurnPhase::FinishDouble)
                        && !c.animation().moveAnimating && !c.animation().diceRolling)
                        player->act();
                }
                if (isToThrow(a.engine))
                    thrower = &a;
                else if (isToThrow(b.engine))
                    thrower = &b;
                return thrower != nullptr || !a.engine.sessionActive();
            })
            || !thrower) {
            const QString why = QStringLiteral("nobody came to throw: A %1 (%2), B %3 (%4), %5 throws measured")
                                    .arg(int(a.engine.phase()))
                                    .arg(playerA.error())
                                    .arg(int(b.engine.phase()))
                                    .arg(playerB.error())
                                    .arg(millis.size());
            static std::string message; // the library keeps the pointer
            message = why.toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        Engine &e = thrower->engine;
        long long &ticks = thrower == &a ? ticksA : ticksB;
        // A person clicks at any moment between two ticks of a timer that is already running
        // (the hint blinks): the throw's tenth tick comes 144 to 160 ms after the click.
        if (const int phaseMs = int(phases.bounded(16)); phaseMs > 0)
            runFor(phaseMs);
        if (pressMs > 0) {
            e.pressDie();
            runFor(pressMs);
        }
        const long long ticksBefore = ticks;
        QElapsedTimer took;
        took.start();
        e.clickLeftDie();
        if (!waitUntil([&] { return !e.animation().diceRolling; })) {
            state.SkipWithError("the throw did not land");
            return;
        }
        const double ms = double(took.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        millis.push_back(ms);
        rolled.push_back(ticks - ticksBefore);

        // The thrower plays its dice; the partner's copy plays them back.
        RandomPlayer &player = thrower == &a ? playerA : playerB;
        waitUntil([&] {
            if (e.phase() != TurnPhase::Play && e.phase() != TurnPhase::FinishDouble)
                return true;
            if (!e.animation().moveAnimating)
                player.act();
            return false;
        });
    }
    clock.stop();
    if (!a.engine.link().partnerFault.isEmpty() || !b.engine.link().partnerFault.isEmpty())
        state.SkipWithError("a copy refused its partner");
    if (millis.empty())
        return;
    std::sort(millis.begin(), millis.end());
    std::sort(rolled.begin(), rolled.end());
    state.counters["median_ms"] = millis[millis.size() / 2];
    state.counters["max_ms"] = millis.back();
    state.counters["median_ticks"] = double(rolled[rolled.size() / 2]);
    state.counters["max_ticks"] = double(rolled.back());
    state.counters["over_10_ticks"]
        = double(std::count_if(rolled.begin(), rolled.end(), [](long long t) { return t > 10; }));
    // An ordinary throw lands at most ten ticks (160 ms) after the click; one that lands later
    // made the player wait. A millisecond is left for the timer's own lateness.
    state.counters["over_160_ms"]
        = double(std::count_if(millis.begin(), millis.end(), [](double ms) { return ms > 161.0; }));
}

} // namespace

BENCHMARK(SharedThrow)
    ->ArgNames({ "shared", "delay_ms", "press_ms" })
    ->Args({ 0, 75, 0 })
    ->Args({ 1, 0, 0 })
    ->Args({ 1, 75, 0 })
    ->Args({ 1, 75, 100 })
    ->Args({ 1, 125, 0 })
    ->Args({ 1, 125, 100 })
    ->Iterations(32)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
