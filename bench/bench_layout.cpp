// Stacking a full row: fifteen checkers on a point, the largest stack a side can build.
#include "engine/engine.h"

#include <benchmark/benchmark.h>

using namespace tabla;

static void BM_LayoutRowFull(benchmark::State &state)
{
    Engine e;
    e.DrawBoard();
    for (int s = 1; s <= 15; ++s)
        e.Board[1].slot(s) = quint8(s);
    for (auto _ : state) {
        e.LayoutRow(1);
        benchmark::DoNotOptimize(e.View.Checker[15].Top);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutRowFull);

static void BM_LayoutRowTrayFull(benchmark::State &state)
{
    Engine e;
    e.DrawBoard();
    for (int s = 1; s <= 15; ++s)
        e.Board[MyTray].slot(s) = quint8(s);
    for (auto _ : state) {
        e.LayoutRow(MyTray);
        benchmark::DoNotOptimize(e.View.Checker[15].Top);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutRowTrayFull);

BENCHMARK_MAIN();
