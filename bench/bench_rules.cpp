// Move legality: isPlayable for all six dice, as the turn flow asks after every throw and
// every move. Target: under 2 microseconds for the six on a crowded board.
#include "engine/engine.h"

#include <benchmark/benchmark.h>

using namespace tabla;

namespace {

Engine &withPosition(Engine &e, const QString &text)
{
    const auto pos = model::Position::fromText(text);
    if (!pos)
        qFatal("bad position: %s", qPrintable(text));
    e.setPosition(*pos);
    return e;
}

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
    withPosition(e,
        QStringLiteral(
            "tabla 24:m3 23:m3 22:m3 21:m3 20:m3 19:p2 18:p2 17:p2 16:p2 15:p2 14:p2 1:p3"));
    runSixDice(state, e);
}
BENCHMARK(BM_IsPlayableSixDice_Crowded);

// Tapa late in a game, every local checker home and some pinned: bearing off is tried
// from each home point and scans the whole board for local checkers.
void BM_IsPlayableSixDice_TapaBearOff(benchmark::State &state)
{
    Engine e;
    withPosition(
        e, QStringLiteral("tapa 6:pm2 5:mp2 4:pm3 3:m2 2:m3 1:m3 24:p5 23:p3 22:p2 mtray:m"));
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
