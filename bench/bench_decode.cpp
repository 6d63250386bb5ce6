// Decoding a long stream of mixed records with RecordReader, the way a connection feeds
// it: in socket-sized reads that cut records anywhere. Target: over 100 MB/s.
#include "protocol/record.h"

#include <QList>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

using namespace tabla;

namespace {

Record makeRecord(const QByteArray &gameName, const QByteArray &command, const QByteArray &text)
{
    Record m;
    m.setGameName(gameName);
    m.setCommand(command);
    m.setText(text);
    return m;
}

// About 4 MB of what a session sends: mostly short game commands, some chat lines and
// handshakes with Cyrillic text, now and then a longest record.
QByteArray MixedStream()
{
    const QByteArray records[] = {
        encodeRecord(makeRecord({}, "m2418", {})),
        encodeRecord(makeRecord({}, "f35", {})),
        encodeRecord(makeRecord({}, "y", {})),
        encodeRecord(makeRecord({}, "o3", {})),
        encodeRecord(makeRecord({}, "c", toWire(QStringLiteral("Хайде, хвърляй по-бързо!")))),
        encodeRecord(makeRecord(toWire(QStringLiteral("Смесена табла без челеби")), "a",
            toWire(QStringLiteral("Йордан")))),
        encodeRecord(makeRecord(QByteArray(30, 'G'), QByteArray(80, 'C'), QByteArray(255, '\xE9'))),
    };
    static const int weights[] = { 40, 10, 10, 5, 8, 2, 1 };
    QRandomGenerator rng(7);
    QByteArray stream;
    stream.reserve(4 << 20);
    while (stream.size() < (4 << 20)) {
        int pick = int(rng.bounded(76));
        int i = 0;
        while (pick >= weights[i]) {
            pick -= weights[i];
            ++i;
        }
        stream += records[i];
    }
    return stream;
}

void Decode(benchmark::State &state, qsizetype readSize)
{
    const QByteArray stream = MixedStream();
    // The reads a socket would deliver, cut without regard to record boundaries.
    QList<QByteArray> reads;
    for (qsizetype at = 0; at < stream.size(); at += readSize)
        reads.append(stream.mid(at, readSize));

    long long records = 0;
    for (auto _ : state) {
        RecordReader reader;
        for (const QByteArray &bytes : reads) {
            reader.feed(bytes, [&](const Record &m) {
                benchmark::DoNotOptimize(m.command.constData());
                ++records;
            });
        }
    }
    state.SetBytesProcessed(qint64(state.iterations()) * stream.size());
    state.counters["records"] = benchmark::Counter(double(records), benchmark::Counter::kIsRate);
}

void BM_RecordReader(benchmark::State &state)
{
    Decode(state, qsizetype(state.range(0)));
}
// Reads of a small packet, a typical socket buffer and one large read.
BENCHMARK(BM_RecordReader)->Arg(100)->Arg(1460)->Arg(65536)->Unit(benchmark::kMillisecond);

void BM_ReceiveTextWhole(benchmark::State &state)
{
    const QByteArray stream = MixedStream();
    for (auto _ : state) {
        receiveText(
            stream, [](const Record &m) { benchmark::DoNotOptimize(m.command.constData()); });
    }
    state.SetBytesProcessed(qint64(state.iterations()) * stream.size());
}
BENCHMARK(BM_ReceiveTextWhole)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
