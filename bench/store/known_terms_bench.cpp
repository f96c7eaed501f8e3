// A long session types many distinct words, most matching few rows or none. Goal: the cost of a query stays flat
// however many distinct terms were typed before it. Each query is answered as the search answers a typed word
// (rankPrefix in a snapshot, the term then learnt between reads), over a store of 20,000 items. Reported: ms per
// 1,000 queries over the first 5,000 queries (the floor, in the same run) and over the last 5,000 of 60,000, and
// how many terms the connection keeps at the end.
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"
#include "data/store/tesra_db.h"

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <random>

namespace {

using tesra::models::Tesra;
using tesra::store::TesraDb;
using tesra::store::WordRank;

constexpr int kItems = 20'000;
constexpr int kQueries = 60'000;
constexpr int kWindow = 5'000;

const QStringList& words() {
    static const QStringList list =
        QStringLiteral("server client request response error timeout network database query index cache buffer thread "
                       "meeting invoice deploy release branch merge token session report draft quarterly settings")
            .split(u' ');
    return list;
}

QString randomTerm(std::mt19937& rng) {
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> length(3, 9);
    QString term = rng() % 8 == 0 ? words()[qsizetype(rng() % words().size())].left(3) : QString();
    for (int n = length(rng); term.size() < n;)
        term += QChar(letter(rng));
    return u'"' + term + QStringLiteral("\"*");
}

void BM_DistinctTypedTerms(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tesras.db"));
    {
        TesraDb writer = TesraDb::open(path);
        std::mt19937 rng(7);
        QList<Tesra> items;
        for (int i = 0; i < kItems; ++i) {
            QString text;
            for (int w = 0; w < 12; ++w)
                text += words()[qsizetype(rng() % words().size())] + u' ';
            items.append(Tesra{.uid = QStringLiteral("u%1").arg(i),
                               .createdAt = 1'700'000'000 + i,
                               .updatedAt = 1'700'000'000 + i,
                               .byteSize = text.size(),
                               .content = text});
        }
        writer.bulkLoad(items, [](const Tesra&) { return false; });
    }
    TesraDb reader = TesraDb::openReader(path);
    tesra::sql::Database& db = reader.connection();
    const std::vector<double> weights{0.0, 14.0, 10.0, 3.0, 5.0};
    std::mt19937 rng(42);
    double first = 0;
    double last = 0;
    for (auto _ : state) {
        for (int q = 0; q < kQueries; ++q) {
            const QString term = randomTerm(rng);
            const auto start = std::chrono::steady_clock::now();
            {
                const tesra::store::Savepoint snapshot(db);
                benchmark::DoNotOptimize(WordRank::rankPrefix(db, term, weights, 50));
            }
            (void)WordRank::learnWanted(db);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (q < kWindow) first += ms;
            if (q >= kQueries - kWindow) last += ms;
        }
    }
    state.counters["first_ms_per_1000"] = first * 1000.0 / kWindow;
    state.counters["last_ms_per_1000"] = last * 1000.0 / kWindow;
    state.counters["terms_kept"] = double(WordRank::knownPrefixes(db));
}

BENCHMARK(BM_DistinctTypedTerms)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
