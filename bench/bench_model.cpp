// The game model: copying and hashing positions, the legality tests, and every legal play of a
// throw, as a search will ask for them millions of times. Targets: copy and hash under 50 ns,
// all plays of a non-double throw from a crowded middle game under 2 microseconds, of a double
// (four moves) under 20 microseconds.
#include "model/plays.h"
#include "model/rules.h"

#include <benchmark/benchmark.h>

using namespace tabla::model;

namespace {

Position parse(const char *text)
{
    QString error;
    const std::optional<Position> pos = Position::fromText(QString::fromLatin1(text), &error);
    if (!pos)
        qFatal("%s: %s", text, qPrintable(error));
    return *pos;
}

// A middle game of Tabla: mine on eleven points, the partner's spread between them with
// lone checkers to hit.
const char *const Crowded = "tabla 24:m 23:p2 22:m2 21:p 20:m 19:p2 18:m 17:p2 16:m2 15:p "
                            "14:m 13:p2 12:p 11:m 10:p2 9:m2 8:p 7:m 6:m2 5:p 4:m";

// Tapa with pins both ways and a half-full home.
const char *const TapaPinned = "tapa 24:mp3 22:m2 20:pm 18:p2 17:m 15:p 13:pm2 11:p 9:m 8:p2 "
                               "7:mp 6:m2 5:m 3:p 2:m 1:p2 mtray:m2";

void BM_CopyAndHash(benchmark::State &state)
{
    const Position pos = parse(Crowded);
    quint64 sum = 0;
    for (auto _ : state) {
        Position copy = pos;
        benchmark::DoNotOptimize(copy);
        sum += copy.hash();
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CopyAndHash);

// A copy, one move (a hit) and the hash it leaves.
void BM_CopyMoveHash(benchmark::State &state)
{
    const Position pos = parse(Crowded);
    quint64 sum = 0;
    for (auto _ : state) {
        Position copy = pos;
        benchmark::DoNotOptimize(copy);
        copy.applyMove(22, 1); // hits on 21
        sum += copy.hash();
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CopyMoveHash);

void BM_CanMoveEveryRowAndDie(benchmark::State &state)
{
    const Position pos = parse(Crowded);
    for (auto _ : state) {
        int n = 0;
        for (int die = 1; die <= 6; ++die) {
            for (int row = 1; row <= RowCount; ++row)
                n += canMove(pos, row, die) ? 1 : 0;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CanMoveEveryRowAndDie);

void BM_IsPlayableSixDice(benchmark::State &state, const char *text)
{
    const Position pos = parse(text);
    for (auto _ : state) {
        int n = 0;
        for (int die = 1; die <= 6; ++die) {
            benchmark::DoNotOptimize(pos);
            n += isPlayable(pos, die) ? 1 : 0;
        }
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK_CAPTURE(BM_IsPlayableSixDice, Crowded, Crowded);
BENCHMARK_CAPTURE(BM_IsPlayableSixDice, TapaPinned, TapaPinned);

// All plays of one throw; the count of plays is reported with each figure.
void BM_Plays(benchmark::State &state, const char *text)
{
    const Position pos = parse(text);
    const int a = int(state.range(0));
    const int b = int(state.range(1));
    PlayGenerator generator;
    size_t plays = 0;
    for (auto _ : state) {
        const std::vector<Play> &found = generator.plays(pos, a, b);
        plays = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["plays"] = double(plays);
}
BENCHMARK_CAPTURE(BM_Plays, Crowded, Crowded)
    ->Args({ 6, 5 })
    ->Args({ 3, 1 })
    ->Args({ 4, 2 })
    ->Args({ 1, 1 })
    ->Args({ 2, 2 })
    ->Args({ 3, 3 })
    ->Args({ 6, 6 });
BENCHMARK_CAPTURE(BM_Plays, TapaPinned, TapaPinned)->Args({ 5, 2 })->Args({ 2, 2 });
BENCHMARK_CAPTURE(BM_Plays, TablaStart, "tabla 24:m2 19:p5 17:p3 13:m5 12:p5 8:m3 6:m5 1:p2")
    ->Args({ 2, 1 })
    ->Args({ 1, 1 });

} // namespace

BENCHMARK_MAIN();
