/*
 * Measures JSON writing and parsing over a generated array of 5,200 records. The records, and for
 * the parsers their text, are prepared before the timed loop, so only the conversion and the
 * release of its result are timed. Throughput counts bytes of text, not of values in memory.
 */
#include "util/json/json_value.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tesra::json;

// About 1 MB of item-like records: ordered keys, text with escapes and non-ASCII, integers and doubles.
Value sampleItems() {
    Array items;
    for (int i = 0; items.size() < 5200; ++i) {
        // At i = 3 the score is 0.30000000000000004, so long decimal forms are covered too.
        items.append(Object{{"id", QStringLiteral("c0ffee00-%1").arg(i)},
                            {"created_at", qint64(1'765'000'000) + i},
                            {"body", QStringLiteral("Line %1 with \"quotes\", a tab\t and café ☕ text").arg(i)},
                            {"tags", Array{"work", "note"}},
                            {"score", 0.1 * i},
                            {"promoted", i % 3 == 0},
                            {"title", Value()}});
    }
    return items;
}

void writeCompact(benchmark::State& state) {
    const Value items = sampleItems();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray text = writeUtf8(items);
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(writeCompact)->Unit(benchmark::kMillisecond);

void parseUtf8(benchmark::State& state) {
    const QByteArray text = writeUtf8(sampleItems());
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(parseUtf8)->Unit(benchmark::kMillisecond);

void parseUtf16(benchmark::State& state) {
    const QString text = write(sampleItems());
    for (auto _ : state)
        benchmark::DoNotOptimize(parse(text));
    // Units are doubled into bytes. Mostly ASCII text is nearly twice as large here as in UTF-8,
    // so compare times with parseUtf8, not byte rates.
    state.SetBytesProcessed(state.iterations() * text.size() * 2);
}
BENCHMARK(parseUtf16)->Unit(benchmark::kMillisecond);

} // namespace
