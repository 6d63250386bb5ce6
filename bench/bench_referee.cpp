// The check of one partner move against the rules, as a record of it arrives: the die of the
// throw, canMove on the partner's view, the move itself and whether a die is left to play.
// Target: under 5 microseconds. Each iteration copies the referee (a value of about a hundred
// bytes) so that the same move is judged again from the same state.
#include "engine/referee.h"

#include <benchmark/benchmark.h>

using namespace tabla;
using model::GameMode;
using model::Position;

namespace {

// A referee in the partner's turn: it won the opening with left-right, on `local` (the
// position in the local view; the starting position when empty).
Referee partnerToPlay(GameMode mode, int left, int right, const QString &local = {})
{
    Referee r;
    r.startSession(mode, QByteArray(), true);
    if (!local.isEmpty())
        r.setPosition(*Position::fromText(local));
    r.localThrow(true, 1, 1);
    r.partnerThrow(true, left, right);
    return r;
}

void judge(benchmark::State &state, const Referee &start, const protocol::RecordValue &record)
{
    int refused = 0;
    for (auto _ : state) {
        Referee r = start;
        const PartnerFault fault = r.take(record);
        benchmark::DoNotOptimize(fault);
        refused += fault != PartnerFault::None;
        benchmark::ClobberMemory();
    }
    if (refused != 0)
        state.SkipWithError("the move was refused");
}

// The first move of a game of Tabla: 24 to 18 with the 6 of a 6-5.
void BM_PartnerMove_TablaStart(benchmark::State &state)
{
    judge(state, partnerToPlay(GameMode::Tabla, 6, 5), protocol::Move { 24, 18, 6 });
}
BENCHMARK(BM_PartnerMove_TablaStart);

// A move of a double of Gulbara: the stage is followed to see whether it goes on.
void BM_PartnerMove_GulbaraDouble(benchmark::State &state)
{
    judge(state, partnerToPlay(GameMode::Gulbara, 4, 4), protocol::Move { 24, 20, 4 });
}
BENCHMARK(BM_PartnerMove_GulbaraDouble);

// Bearing off in Tapa with pinned checkers about: bearing off and the die left are judged
// by scanning the home points.
void BM_PartnerMove_TapaBearOff(benchmark::State &state)
{
    judge(state,
        partnerToPlay(GameMode::Tapa, 6, 3,
            QStringLiteral("tapa 23:p4 22:pm 21:mp 20:p4 19:p5 13:m6 12:m7")),
        protocol::Move { 6, 28, 6 });
}
BENCHMARK(BM_PartnerMove_TapaBearOff);

// A move the rules forbid: refused after the same checks.
void BM_PartnerMove_Refused(benchmark::State &state)
{
    Referee start = partnerToPlay(GameMode::Tabla, 6, 5);
    int refused = 0;
    for (auto _ : state) {
        Referee r = start;
        const PartnerFault fault = r.take(protocol::Move { 24, 19, 5 }); // onto two of mine
        benchmark::DoNotOptimize(fault);
        refused += fault != PartnerFault::None;
    }
    if (refused == 0)
        state.SkipWithError("the move was taken");
}
BENCHMARK(BM_PartnerMove_Refused);

} // namespace

BENCHMARK_MAIN();
