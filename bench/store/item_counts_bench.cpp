// The counts the picker and its banners ask for, over a file database of 100,000 items: the 36 collection
// tags at once (goal: under 50 ms), the history size, emptiness, "at least 20" and the account summary (goal:
// under 1 ms each), and the whole item list. Beside each, SQLite's own way to the same answer in the same run:
// one pass over the tag columns, a bare COUNT(*), and stepping through every row without building items.
//
// The history comes from the history generator (bench/data/gen_history.py 100000): set TESRA_BENCH_DATA to the folder
// holding items-100000.json; without it the benchmarks are skipped. Tags are dealt out to the items
// deterministically, a few per item, from the collection tags and some user tags.
#include "../support/at_end.h"
#include "../support/latency.h"
#include "data/sqlite/statement.h"
#include "data/store/tally/item_tally.h"
#include "data/store/tally/tag_tally.h"
#include "data/store/tesra_db.h"
#include "util/json/json_value.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using tesra::bench::timed;

namespace {

using tesra::models::Tesra;
using tesra::store::TesraDb;

constexpr int kItems = 100'000;
constexpr qint64 kStart = 1'700'000'000;

const QStringList kCollectionTags{
    "url",        "code",    "secret", "email",    "json",   "markdown", "color", "path",     "document",
    "screenshot", "receipt", "chat",   "todo",     "note",   "snippet",  "photo", "qrcode",   "chart",
    "diagram",    "address", "otp",    "tracking", "number", "currency", "time",  "duration", "handle",
    "hashtag",    "paper",   "book",   "geo",      "table",  "ticket",   "bank",  "coupon",   "env"};

struct Fixture {
    QTemporaryDir dir;
    std::optional<TesraDb> db;

    bool load() {
        QFile file(qEnvironmentVariable("TESRA_BENCH_DATA") + QStringLiteral("/items-%1.json").arg(kItems));
        if (!file.open(QIODevice::ReadOnly)) return false;
        const auto parsed = tesra::json::tryParse(file.readAll());
        if (!parsed || !parsed->isArray()) return false;
        const QStringList texts = parsed->stringListOr();
        QList<Tesra> items;
        items.reserve(texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i) {
            Tesra item{.uid = QStringLiteral("item-%1").arg(i),
                       .createdAt = kStart + i * 60,
                       .updatedAt = kStart + i * 60,
                       .promoted = i % 50 == 0,
                       .byteSize = texts[i].toUtf8().size(),
                       .content = texts[i],
                       .preview = texts[i].left(200)};
            for (qsizetype t = 0; t < i % 4; ++t)
                item.tags.append(kCollectionTags[(i * 7 + t * 13) % kCollectionTags.size()]);
            if (i % 9 == 0) item.userTags.append(QStringLiteral("Work"));
            items.append(item);
        }
        db.emplace(TesraDb::open(dir.filePath(QStringLiteral("tesras.db"))));
        db->bulkLoad(items, {});
        // Some items held for another account, as after signing in elsewhere.
        db->holdOldest(500);
        return true;
    }
};

Fixture* fixture() {
    static Fixture* loaded = [] {
        auto* f = new Fixture;
        if (f->load()) {
            // Kept for the whole run; its store goes with the run's end.
            tesra::bench::atEnd([f] { f->dir.remove(); });
            return f;
        }
        delete f;
        return static_cast<Fixture*>(nullptr);
    }();
    return loaded;
}

TesraDb* store(benchmark::State& state) {
    Fixture* f = fixture();
    if (!f) state.SkipWithError("no items-100000.json in TESRA_BENCH_DATA (run bench/data/gen_history.py 100000)");
    return f ? &*f->db : nullptr;
}

// Runs `sql` to its end.
void stepThrough(tesra::sql::Database& db, const char* sql) {
    tesra::sql::Statement st = db.prepare(QString::fromLatin1(sql));
    while (st.step())
        benchmark::DoNotOptimize(st.int64(0));
}

void BM_TagCounts36(benchmark::State& state) {
    TesraDb* db = store(state);
    if (!db) return;
    const bool keptOnly = state.range(0) != 0;
    timed(state, [&] {
        benchmark::DoNotOptimize(tesra::store::TagTally::counts(db->connection(), kCollectionTags, keptOnly));
    });
}

// SQLite counting the same tags in one pass over both tag columns of the unheld items.
void BM_TagCounts36Floor(benchmark::State& state) {
    TesraDb* db = store(state);
    if (!db) return;
    timed(state, [&] {
        stepThrough(
            db->connection(),
            "SELECT count(*) FROM (SELECT r.rowid, lower(j.value) AS tag FROM tesras r, json_each(r.tags) j "
            "WHERE r.held_by IS NULL UNION SELECT r.rowid, lower(j.value) FROM tesras r, json_each(r.user_tags) j "
            "WHERE r.held_by IS NULL) GROUP BY tag");
    });
}

// The history size, emptiness, "at least 20" and the account summary: what the window, banners and settings
// read.
void BM_ItemCounts(benchmark::State& state) {
    TesraDb* db = store(state);
    if (!db) return;
    timed(state, [&] {
        benchmark::DoNotOptimize(db->countUnpromoted());
        benchmark::DoNotOptimize(db->isEmpty());
        benchmark::DoNotOptimize(std::min<qint64>(tesra::store::ItemTally::read(db->connection()).unheld, 20));
        benchmark::DoNotOptimize(db->localAggregate());
    });
}

// SQLite's own count of the items: the fastest scan it has.
void BM_ItemCountsFloor(benchmark::State& state) {
    TesraDb* db = store(state);
    if (!db) return;
    timed(state, [&] { stepThrough(db->connection(), "SELECT COUNT(*) FROM tesras"); });
}

// Every unheld item built in memory, newest first.
void BM_AllItems(benchmark::State& state) {
    TesraDb* db = store(state);
    if (!db) return;
    timed(state, [&] { benchmark::DoNotOptimize(db->allRows()); });
}

// SQLite stepping through the same rows without building items.
void BM_AllItemsFloor(benchmark::State& state) {
    TesraDb* db = store(state);
    if (!db) return;
    timed(state, [&] {
        stepThrough(db->connection(), "SELECT length(uid), length(content) FROM tesras WHERE held_by IS NULL "
                                      "ORDER BY created_at DESC");
    });
}

BENCHMARK(BM_TagCounts36)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_TagCounts36Floor)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ItemCounts)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_ItemCountsFloor)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_AllItems)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AllItemsFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
