// The store sits on the capture path: one copied 1 KB text is written with its index rows (goal: median
// under 200 µs, file database in WAL mode), and a fresh index of 100,000 items loads (goal: under 10 s). The
// "Floor" benchmarks time SQLite alone writing the same index rows, so our own share stays visible.
//
// Items come from the synthetic history generator (bench/data/gen_history.py): set TESRA_BENCH_DATA to its
// items-100000.json or to the folder holding it; without it the benchmark makes up comparable texts itself.
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/tesra_db.h"
#include "util/json/json_value.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using tesra::models::Tesra;
using tesra::store::TesraDb;

constexpr qint64 kStart = 1'700'000'000;
constexpr int kHistorySize = 100'000;

QStringList syntheticTexts(int count) {
    static const QStringList kWords =
        QStringLiteral(
            "server client request response error timeout network database query index cache buffer thread "
            "the of and to in is it you that was for on are with as his they be at one have this from or had by "
            "meeting invoice deploy release branch merge token session https://docs.example.org/guide/intro "
            "alice@example.com 2024-03-15 +1 (555) 123-4567 $1,249.00 PROJ-482 /usr/local/bin")
            .split(u' ');
    QRandomGenerator random(20240601);
    QStringList texts;
    texts.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int words = 3 + int(random.bounded(120));
        QString text;
        for (int w = 0; w < words; ++w)
            text += kWords[random.bounded(kWords.size())] + u' ';
        texts << text + QString::number(i);
    }
    return texts;
}

QStringList historyTexts(int count) {
    QString path = qEnvironmentVariable("TESRA_BENCH_DATA");
    if (!path.isEmpty() && QFileInfo(path).isDir()) path += QStringLiteral("/items-%1.json").arg(count);
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) return syntheticTexts(count);
    const auto parsed = tesra::json::tryParse(file.readAll());
    if (!parsed || !parsed->isArray()) return syntheticTexts(count);
    QStringList texts = parsed->stringListOr();
    return texts.size() >= count ? texts.mid(0, count) : syntheticTexts(count);
}

Tesra textItem(const QString& uid, const QString& text, qint64 at) {
    Tesra item;
    item.uid = uid;
    item.createdAt = at;
    item.updatedAt = at;
    item.content = text;
    item.preview = text.left(200);
    item.byteSize = text.toUtf8().size();
    return item;
}

QList<Tesra> historyItems(int count) {
    const QStringList texts = historyTexts(count);
    QList<Tesra> items;
    items.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        items << textItem(QStringLiteral("item-%1").arg(i), texts[i], kStart + i);
    return items;
}

// An e-mail-like text of about 1 KB, different for every write so nothing is a repeat.
QString kilobyteText(int n) {
    QString text = QStringLiteral("Hi Sam, thanks for the call on 2024-03-15. The quote for the new office chairs is "
                                  "$1,249.00 including delivery; details at https://example.com/quotes/4711?ref=mail. "
                                  "Reach our account manager at (555) 123-4567 or anna@example.org. I opened "
                                  "PROJ-482 to track the order. ");
    while (text.toUtf8().size() < 1000)
        text += QStringLiteral("Delivery window is 10:30 AM to 2 PM, payment in 30 days. ");
    return text + QString::number(n);
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// One capture: a 1 KB text upserted with its index rows into a file database that already holds a history.
void BM_Upsert1KbText(benchmark::State& state) {
    QTemporaryDir dir;
    TesraDb db = TesraDb::open(dir.filePath(QStringLiteral("tesras.db")));
    db.bulkLoad(historyItems(int(state.range(0))), {});
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        const Tesra item = textItem(QStringLiteral("new-%1").arg(n), kilobyteText(n), kStart + kHistorySize + n);
        ++n;
        const auto begin = std::chrono::steady_clock::now();
        db.upsert(item, false, true);
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["median_us"] = median(micros);
}
BENCHMARK(BM_Upsert1KbText)->Arg(1'000)->Arg(kHistorySize)->Unit(benchmark::kMicrosecond);

// The floor under the capture path: SQLite alone writing the same two index rows (texts derived beforehand,
// no item row), one transaction each, in the same file database setup.
void BM_FloorIndexRows1Kb(benchmark::State& state) {
    QTemporaryDir dir;
    TesraDb db = TesraDb::open(dir.filePath(QStringLiteral("tesras.db")));
    tesra::sql::Database& raw = db.connection();
    auto fts =
        raw.prepare(QStringLiteral("INSERT INTO tesras_fts(uid, named, body, aux, tags) VALUES (?1, ?2, ?3, ?4, ?5)"));
    auto tri = raw.prepare(QStringLiteral("INSERT INTO tesras_tri(uid, body) VALUES (?1, ?2)"));
    std::vector<double> micros;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto text =
            tesra::store::indexTextFor(textItem(QStringLiteral("new-%1").arg(n), kilobyteText(n), kStart));
        ++n;
        state.ResumeTiming();
        const auto begin = std::chrono::steady_clock::now();
        tesra::sql::Transaction tx(raw);
        fts.bind(1, text.uid).bind(2, text.named).bind(3, text.body).bind(4, text.aux).bind(5, text.tags).run();
        tri.bind(1, text.uid).bind(2, text.tri).run();
        tx.commit();
        micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["median_us"] = median(micros);
}
BENCHMARK(BM_FloorIndexRows1Kb)->Unit(benchmark::kMicrosecond);

// Deriving the index texts of one 1 KB capture (runs inside the upsert).
void BM_DeriveIndexText1Kb(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        const Tesra item = textItem(QStringLiteral("new-%1").arg(n), kilobyteText(n), kStart);
        ++n;
        benchmark::DoNotOptimize(tesra::store::indexTextFor(item));
    }
}
BENCHMARK(BM_DeriveIndexText1Kb)->Unit(benchmark::kMicrosecond);

// A fresh in-memory index of the whole history, as the direct-server repository builds it.
void BM_BulkLoad(benchmark::State& state) {
    const QList<Tesra> items = historyItems(int(state.range(0)));
    for (auto _ : state) {
        TesraDb db = TesraDb::memory();
        db.bulkLoad(items, {});
        benchmark::DoNotOptimize(db.isEmpty());
    }
    state.counters["items"] = double(items.size());
}
BENCHMARK(BM_BulkLoad)->Arg(kHistorySize)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor under the bulk load: SQLite alone inserting the same index rows, derived beforehand.
void BM_FloorBulkIndexRows(benchmark::State& state) {
    const QList<tesra::store::IndexText> texts = tesra::store::deriveIndexText(historyItems(int(state.range(0))));
    for (auto _ : state) {
        TesraDb db = TesraDb::memory();
        tesra::sql::Database& raw = db.connection();
        auto fts = raw.prepare(
            QStringLiteral("INSERT INTO tesras_fts(uid, named, body, aux, tags) VALUES (?1, ?2, ?3, ?4, ?5)"));
        auto tri = raw.prepare(QStringLiteral("INSERT INTO tesras_tri(uid, body) VALUES (?1, ?2)"));
        tesra::sql::Transaction tx(raw);
        for (const auto& text : texts) {
            fts.bind(1, text.uid).bind(2, text.named).bind(3, text.body).bind(4, text.aux).bind(5, text.tags).run();
            tri.bind(1, text.uid).bind(2, text.tri).run();
        }
        tx.commit();
    }
}
BENCHMARK(BM_FloorBulkIndexRows)->Arg(kHistorySize)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same load into a file database (WAL), for comparison.
void BM_BulkLoadFile(benchmark::State& state) {
    const QList<Tesra> items = historyItems(int(state.range(0)));
    for (auto _ : state) {
        QTemporaryDir dir;
        TesraDb db = TesraDb::open(dir.filePath(QStringLiteral("tesras.db")));
        db.bulkLoad(items, {});
    }
}
BENCHMARK(BM_BulkLoadFile)->Arg(kHistorySize)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
