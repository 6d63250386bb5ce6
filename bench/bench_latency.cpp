// Latency of one record from sendRecord on one copy to handleRecord on the other, over a
// real TCP connection on 127.0.0.1. Two copies in one process, each with its Connection; the
// event loop waits in the system (WaitForMoreEvents) as the program's does. The record is a
// chat line, whose handling calls the host's showPartnerLine from inside handleRecord.
// Reported per direction: the median and the 99th percentile of single records.
#include "netcopies.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

using namespace tabla;
using namespace tabla::testsupport;

namespace {

NetPair *SharedPair()
{
    static NetPair *pair = [] {
        auto *p = new NetPair(false);
        if (!p->start() || !p->connect(GameNames[2])) {
            delete p;
            return static_cast<NetPair *>(nullptr);
        }
        return p;
    }();
    return pair;
}

void OneWay(benchmark::State &state, bool fromInitiator)
{
    NetPair *pair = SharedPair();
    if (!pair) {
        state.SkipWithError("the two copies could not connect over 127.0.0.1");
        return;
    }
    NetCopy &from = fromInitiator ? pair->a() : pair->b();
    NetCopy &to = fromInitiator ? pair->b() : pair->a();
    const QString line = QStringLiteral("Здравей, как си?");
    std::vector<double> samples;
    samples.reserve(size_t(state.max_iterations));
    for (auto _ : state) {
        const qsizetype before = to.host.partnerLines.size();
        const auto start = std::chrono::steady_clock::now();
        from.engine.sendChat(line);
        while (to.host.partnerLines.size() == before)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        samples.push_back(seconds * 1e6);
    }
    if (samples.empty())
        return;
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) {
        return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samples.back();
}

void BM_LatencyInitiatorToPartner(benchmark::State &state)
{
    OneWay(state, true);
}
void BM_LatencyPartnerToInitiator(benchmark::State &state)
{
    OneWay(state, false);
}

BENCHMARK(BM_LatencyInitiatorToPartner)
    ->UseManualTime()
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatencyPartnerToInitiator)
    ->UseManualTime()
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
