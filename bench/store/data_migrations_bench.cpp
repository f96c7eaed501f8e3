// Opening a long history written by an older release runs the data migrations before the window can show:
// a version-8 database of 100,000 items opens and migrates in under 30 s. The vector index is loaded whole at
// start: 100,000 items of dimension 256 load in under 1 s and take no more than 1.3 times their raw float
// bytes in memory (counter "memory_ratio").
#include "data/sqlite/database.h"
#include "data/store/tesra_db.h"
#include "data/store/vectors/vector_store.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <malloc.h>

namespace {

using tesra::models::Kind;
using tesra::models::Tesra;
using tesra::store::TesraDb;
using tesra::store::VectorStore;

constexpr int kItems = 100'000;
constexpr int kDimension = 256;

// A mix of what people copy: prose, links, amounts, keys, files and photos.
QList<Tesra> oldHistory(int count) {
    static const QStringList kPieces = {
        "Meeting notes for the quarterly review with the design team",
        "https://example.com/articles/2024/how-we-ship?utm=mail",
        "Total due $1,249.00 by 2024-03-15, 30 days net",
        "sk-ant-api03-abcdefghijklmnopqrstuvwxyz0123456789",
        "SELECT id, name FROM users WHERE active = 1;",
        "Call me at +1 (555) 123-4567 or write to anna@example.org",
        "The train leaves at 10:30 and takes 2 hours 15 minutes, 120 km",
        "#launch @team the release branch is frozen",
    };
    QRandomGenerator random(20241214);
    QList<Tesra> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i) {
        Tesra item;
        item.uid = QStringLiteral("item-%1").arg(i);
        item.createdAt = item.updatedAt = 1'700'000'000 + i;
        QString text;
        for (int p = 0, n = 1 + int(random.bounded(4)); p < n; ++p)
            text += kPieces[random.bounded(kPieces.size())] + u' ';
        item.content = text + QString::number(i);
        item.preview = item.content->left(120);
        item.tags = {"number", "url", "Code", "code"};
        if (i % 10 == 0) {
            item.kind = i % 20 == 0 ? Kind::file : Kind::photo;
            item.filename = QStringLiteral("scan-%1.pdf").arg(i);
        }
        items << item;
    }
    return items;
}

void BM_MigrateVersion8(benchmark::State& state) {
    QTemporaryDir dir;
    const QString original = dir.filePath(QStringLiteral("v8.db"));
    {
        TesraDb db = TesraDb::open(original);
        db.bulkLoad(oldHistory(int(state.range(0))), {});
        db.connection().exec(QStringLiteral("PRAGMA user_version = 8; PRAGMA wal_checkpoint(TRUNCATE);"));
    }
    const QString path = dir.filePath(QStringLiteral("tesras.db"));
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        QFile::copy(original, path);
        state.ResumeTiming();
        TesraDb db = TesraDb::open(path);
        if (db.connection().userVersion() != 13) state.SkipWithError("migration did not finish");
    }
    state.counters["items"] = double(state.range(0));
}
BENCHMARK(BM_MigrateVersion8)->Arg(kItems)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AllVectors(benchmark::State& state) {
    TesraDb db = TesraDb::memory();
    VectorStore vectors(db);
    QRandomGenerator random(7);
    {
        db.connection().exec(QStringLiteral("BEGIN"));
        QList<double> components(kDimension);
        for (int i = 0; i < state.range(0); ++i) {
            for (double& c : components)
                c = random.generateDouble() * 2 - 1;
            vectors.upsertVectors(QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0')),
                                  {components});
        }
        db.connection().exec(QStringLiteral("COMMIT"));
    }
    const double rawBytes = double(state.range(0)) * kDimension * sizeof(float);
    double ratio = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        const QList<tesra::store::StoredVector> all = vectors.allVectors();
        ratio = double(mallinfo2().uordblks - before) / rawBytes;
        benchmark::DoNotOptimize(all.size());
    }
    state.counters["memory_ratio"] = ratio;
}
BENCHMARK(BM_AllVectors)->Arg(kItems)->Unit(benchmark::kMillisecond);

} // namespace
