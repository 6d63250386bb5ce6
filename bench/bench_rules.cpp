// Move legality: isPlayable for all six dice, as the turn flow asks after every throw and
// every move. Target: under 2 microseconds for the six on a crowded board.
#include "boardfixture.h"
#include "engine/engine.h"

#include <benchmark/benchmark.h>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

void runSixDice(benchmark::State &state, Engine &e)
{
    int playable = 0;
    for (auto _ : state) {
        for (int die = 1; die <= 6; ++die) {
            bool p = e.isPlayable(die);
            benchmark::DoNotOptimize(p);
            playable += p ? 1 : 0;
        }
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(playable);
}

// The local side jammed on 24..20 in front of a partner prime on 19..14: dice 5 and 6
// search all 24 points without success, 1 to 4 find a move late.
void BM_IsPlayableSixDice_Crowded(benchmark::State &state)
{
    Engine e;
    setPosition(e, GameMode::Tabla,
        QStringLiteral(
            "24:mmm 23:mmm 22:mmm 21:mmm 20:mmm 19:pp 18:pp 17:pp 16:pp 15:pp 14:pp 1:ppp"));
    runSixDice(state, e);
}
BENCHMARK(BM_IsPlayableSixDice_Crowded);

// Tapa late in a game, every local checker home and some pinned: bearing off is tried
// from each home point and scans the whole board for local checkers.
void BM_IsPlayableSixDice_TapaBearOff(benchmark::State &state)
{
    Engine e;
    setPosition(e, GameMode::Tapa,
        QStringLiteral("6:pmm 5:mpp 4:pmmm 3:mm 2:mmm 1:mmm 24:ppppp 23:ppp 22:pp 28:m"));
    runSixDice(state, e);
}
BENCHMARK(BM_IsPlayableSixDice_TapaBearOff);

// The starting position of Tabla.
void BM_IsPlayableSixDice_Start(benchmark::State &state)
{
    Engine e;
    e.setupBoard();
    runSixDice(state, e);
}
BENCHMARK(BM_IsPlayableSixDice_Start);

} // namespace

BENCHMARK_MAIN();
