// Stacking a full row: fifteen checkers on a point, the largest stack a side can build.
#include "engine/engine.h"

#include <benchmark/benchmark.h>

using namespace tabla;

static void BM_LayoutRowFull(benchmark::State &state)
{
    Engine e;
    e.drawBoard();
    for (int s = 1; s <= 15; ++s)
        e.setSlot(1, s, quint8(s));
    for (auto _ : state) {
        e.layoutRow(1);
        benchmark::DoNotOptimize(e.view().checker[15].top);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutRowFull);

static void BM_LayoutRowTrayFull(benchmark::State &state)
{
    Engine e;
    e.drawBoard();
    for (int s = 1; s <= 15; ++s)
        e.setSlot(MyTray, s, quint8(s));
    for (auto _ : state) {
        e.layoutRow(MyTray);
        benchmark::DoNotOptimize(e.view().checker[15].top);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LayoutRowTrayFull);

BENCHMARK_MAIN();
