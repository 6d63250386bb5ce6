// One tick of the execution timer with everything running at once: a partner's throw
// rolling, a partner's move blinking across the board, the hint blinking and the board
// shaking. Each animation is restarted as soon as it ends, so every measured tick carries
// all four.
#include "engine/engine.h"
#include "link/message.h"

#include <benchmark/benchmark.h>

using namespace tabla;

namespace {

void StartSessionOn(Engine &e)
{
    e.DrawBoard();
    TGameMessage handshake;
    handshake.setCommand("a");
    handshake.setGameName(ToWire(QStringLiteral("Обикновенна табла")));
    handshake.setText("Bench");
    e.Link.Initiator = true; // the initiator does not answer
    e.HandleMessage(handshake);
}

void KeepEverythingRunning(Engine &e, bool &forward)
{
    if (!e.DiceRolling) {
        e.PartnerLeft = 5;
        e.PartnerRight = 3;
        e.StartPartnerRoll();
    }
    if (!e.MoveAnimating) {
        // The partner's checker goes from its 24 to its 18 and back, so the board stays put.
        e.PartnerMoveDie = 6;
        if (forward)
            e.StartPartnerMove(24, 18);
        else
            e.StartPartnerMove(18, 24);
        forward = !forward;
    }
    if (!e.HintBlinking)
        e.ShowHint(QStringLiteral("Играй"));
    if (!e.Shaking) {
        e.ShakeTick = 0;
        e.Shaking = true;
    }
}

void BM_TickWithThrowMoveHintAndShake(benchmark::State &state)
{
    Engine e;
    StartSessionOn(e);
    e.TurnState = tsWaiting;
    bool forward = true;
    long long allFour = 0;
    for (auto _ : state) {
        KeepEverythingRunning(e, forward);
        allFour += e.DiceRolling && e.MoveAnimating && e.HintBlinking && e.Shaking;
        e.ExecutionTimerTimer();
    }
    // Share of the measured ticks that ran all four animations (should be 1).
    state.counters["all four"] = double(allFour) / double(state.iterations());
    if (!e.CheckBoardInvariants().isEmpty())
        state.SkipWithError("the board lost its invariants");
}
BENCHMARK(BM_TickWithThrowMoveHintAndShake);

// The same tick with nothing running but the blinking hint: the cost of the tick itself.
void BM_TickHintOnly(benchmark::State &state)
{
    Engine e;
    StartSessionOn(e);
    for (auto _ : state) {
        if (!e.HintBlinking)
            e.ShowHint(QStringLiteral("Хвърляй"));
        e.ExecutionTimerTimer();
    }
}
BENCHMARK(BM_TickHintOnly);

} // namespace

BENCHMARK_MAIN();
