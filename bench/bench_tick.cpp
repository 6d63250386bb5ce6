// One tick of the execution timer with everything running at once: a partner's throw
// rolling, a partner's move blinking across the board, the hint blinking and the board
// shaking. Each animation is restarted as soon as it ends, so every measured tick carries
// all four.
#include "engine/engine.h"
#include "enginechecks.h"
#include "protocol/record.h"

#include <benchmark/benchmark.h>

using namespace tabla;

namespace {

void startSessionOn(Engine &e)
{
    e.drawBoard();
    Record handshake;
    handshake.setCommand("a");
    handshake.setGameName(toWire(QStringLiteral("Обикновенна табла")));
    handshake.setText("Bench");
    e.setInitiator(true); // the initiator does not answer
    e.handleRecord(handshake);
}

void keepEverythingRunning(Engine &e, bool &forward)
{
    if (!e.animation().diceRolling) {
        e.setUpDice([&](DiceState &d) {
            d.partnerLeft = 5;
            d.partnerRight = 3;
        });
        e.startPartnerRoll();
    }
    if (!e.animation().moveAnimating) {
        // The partner's checker goes from its 24 to its 18 and back, so the board stays put.
        e.setUpDice([&](DiceState &d) { d.partnerMoveDie = 6; });
        if (forward)
            e.startPartnerMove(24, 18);
        else
            e.startPartnerMove(18, 24);
        forward = !forward;
    }
    if (!e.animation().hintBlinking)
        e.showHint(QStringLiteral("Играй"));
    if (!e.animation().shaking) {
        e.setUpAnimation([&](Animation &a) {
            a.shakeTick = 0;
            a.shaking = true;
        });
    }
}

void BM_TickWithThrowMoveHintAndShake(benchmark::State &state)
{
    Engine e;
    startSessionOn(e);
    e.restoreTurnState(TurnState::Waiting);
    bool forward = true;
    long long allFour = 0;
    for (auto _ : state) {
        keepEverythingRunning(e, forward);
        allFour += e.animation().diceRolling && e.animation().moveAnimating
            && e.animation().hintBlinking && e.animation().shaking;
        e.tick();
    }
    // Share of the measured ticks that ran all four animations (should be 1).
    state.counters["all four"] = double(allFour) / double(state.iterations());
    if (!testsupport::boardFault(e).isEmpty())
        state.SkipWithError("the board lost its invariants");
}
BENCHMARK(BM_TickWithThrowMoveHintAndShake);

// The same tick with nothing running but the blinking hint: the cost of the tick itself.
void BM_TickHintOnly(benchmark::State &state)
{
    Engine e;
    startSessionOn(e);
    for (auto _ : state) {
        if (!e.animation().hintBlinking)
            e.showHint(QStringLiteral("Хвърляй"));
        e.tick();
    }
}
BENCHMARK(BM_TickHintOnly);

} // namespace

BENCHMARK_MAIN();
