// The computer player's move time: each level's choice over a thousand tasks of each game, as
// games between two greedy players meet them (throws, a double's stages, the rest of a double
// handed over), every third one kept. Each benchmark times the thousand choices one by one and
// reports their median and the worst (milliseconds); the Master must stay within 300 ms. The
// same for the processor time of the choosing thread (cpu_*): on a busy machine the wall time
// also counts the time the thread waited for a core.
#include "ai/player.h"
#include "training/baselines.h"
#include "training/selfplay.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

using namespace tabla::ai;
using namespace tabla::training;
using tabla::model::GameMode;

namespace {

constexpr int TaskCount = 1000;

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

std::vector<Task> tasksOf(GameMode mode)
{
    auto tasks = std::make_shared<std::vector<Task>>();
    auto greedy = std::make_shared<GreedyPlayer>();
    auto seen = std::make_shared<int>(0);
    Chooser recording = [=](const Task &task) {
        if ((*seen)++ % 3 == 0 && int(tasks->size()) < TaskCount)
            tasks->push_back(task);
        return greedy->choose(task);
    };
    Simulator simulator(mode, recording, recording, 2024);
    while (int(tasks->size()) < TaskCount)
        simulator.playGame();
    return *tasks;
}

void BM_Choice(benchmark::State &state)
{
    const auto mode = GameMode(state.range(0));
    const auto level = Level(state.range(1));
    const std::vector<Task> tasks = tasksOf(mode);
    std::vector<double> times;
    std::vector<double> cpuTimes;
    for (auto _ : state) {
        Player player(level, 1);
        times.clear();
        cpuTimes.clear();
        for (const Task &task : tasks) {
            const double cpuStart = threadCpuMs();
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(player.choose(task));
            times.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
            cpuTimes.push_back(threadCpuMs() - cpuStart);
        }
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    state.counters["cpu_median_ms"] = cpuTimes[cpuTimes.size() / 2];
    state.counters["cpu_worst_ms"] = cpuTimes.back();
    state.counters["median_ms"] = times[times.size() / 2];
    state.counters["p99_ms"] = times[times.size() * 99 / 100];
    state.counters["worst_ms"] = times.back();
    state.SetLabel(
        tabla::model::modeName(mode).toStdString() + " " + levelName(level).toStdString());
}

} // namespace

BENCHMARK(BM_Choice)
    ->ArgsProduct({ { 0, 1, 2, 3 }, { 1, 2, 3 } })
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
