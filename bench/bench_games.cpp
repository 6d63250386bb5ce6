// Whole games between two copies in one process, joined by an in-memory loopback: random
// players, records cut into random pieces, every timer tick run. Reports games per second.
#include "enginepair.h"

#include <benchmark/benchmark.h>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

void BM_WholeGames(benchmark::State &state)
{
    const QString name = GameNames[size_t(state.range(0))];
    const int games = 4;
    quint32 seed = 1;
    long long ticks = 0;
    for (auto _ : state) {
        EnginePair t(seed++);
        t.playerA->resignPerMille = 0; // every game is played to its last checker
        t.playerB->resignPerMille = 0;
        t.connect(name);
        const QString bad = t.runLockstep(games);
        if (!bad.isEmpty()) {
            fprintf(stderr, "%s\n", qPrintable(bad));
            state.SkipWithError(qPrintable(bad.left(200)));
            return;
        }
        ticks += t.ticks;
    }
    state.SetLabel(name.toStdString());
    state.counters["games"] = benchmark::Counter(
        double(games) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["ticks/game"] = double(ticks) / (double(games) * double(state.iterations()));
}
// 0 "Смесена табла без челеби", 2 "Обикновенна табла", 3 "Гюлбаара", 4 "Тапа", 5 "Челеби".
BENCHMARK(BM_WholeGames)->Arg(0)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
