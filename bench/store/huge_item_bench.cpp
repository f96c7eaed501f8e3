// A copy near the item size limit (a log file, a dump of tens of megabytes) is written to a store file with its
// index rows. Goal: peak memory within a small multiple of the item, and a store and log that grow by little
// more than the item. Reported per write: peak_rise_mb (how far the resident set's high-water mark rose above
// what was resident before, the mark reset first), grown_mb (store file and log), seconds; beside them the floor,
// item_mb, the item's own UTF-8 size.
#include "../support/resident_memory.h"
#include "data/store/tesra_db.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace {

using tesra::models::Tesra;
using tesra::store::TesraDb;

constexpr qint64 kMegabyte = 1024 * 1024;

QString logText(qint64 bytes) {
    QString text;
    text.reserve(bytes + 200);
    for (int line = 0; text.size() < bytes; ++line)
        text += QStringLiteral("2024-03-15 10:%1:07 INFO worker-%2 request /api/items/%3 took %4 ms from "
                               "10.0.%2.7 user%3@example.com\n")
                    .arg(line % 60, 2, 10, QChar(u'0'))
                    .arg(line % 17)
                    .arg(line)
                    .arg(line % 997);
    text.truncate(bytes);
    return text;
}

qint64 filesSize(const QString& path) {
    return QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
}

void BM_StoreHugeText(benchmark::State& state) {
    const QString text = logText(state.range(0) * kMegabyte);
    const double itemMb = double(text.toUtf8().size()) / double(kMegabyte);
    double peak = 0;
    double grown = 0;
    double seconds = 0;
    int n = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tesras.db"));
        TesraDb db = TesraDb::open(path);
        const qint64 before = filesSize(path);
        Tesra item{.uid = QStringLiteral("huge-%1").arg(n++),
                   .createdAt = 1'700'000'000,
                   .updatedAt = 1'700'000'000,
                   .byteSize = qint64(itemMb * double(kMegabyte)),
                   .content = text,
                   .preview = text.left(80)};
        const double resident = tesra::bench::statusMb("VmRSS:");
        tesra::bench::resetPeak();
        const auto start = std::chrono::steady_clock::now();
        db.upsert(item);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        peak = std::max(peak, tesra::bench::statusMb("VmHWM:") - resident);
        grown = std::max(grown, double(filesSize(path) - before) / double(kMegabyte));
    }
    state.counters["item_mb"] = itemMb;
    state.counters["peak_rise_mb"] = peak;
    state.counters["grown_mb"] = grown;
    state.counters["seconds"] = seconds / double(n);
}

BENCHMARK(BM_StoreHugeText)->Arg(10)->Arg(95)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
