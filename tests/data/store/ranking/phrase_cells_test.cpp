#include "data/store/ranking/phrase_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using tesra::store::PhraseCells;

namespace {

// A bm25-shaped score: better (lower) as f grows, worse as d grows, with an average length that moves.
struct Bm25Like {
    double avgdl;
    double operator()(double f, qint32 d) const { return -(f * 2.2 / (f + 1.2 * (0.25 + 0.75 * d / avgdl))); }
};

// Every row scoring at most the `limit`-th best, sorted by (score, row): what best() must give, in any order
// within a score.
std::vector<PhraseCells::Ranked> bruteForce(const std::vector<PhraseCells::Hit>& hits, int limit,
                                            const Bm25Like& score) {
    std::vector<PhraseCells::Ranked> all;
    for (const PhraseCells::Hit& hit : hits)
        all.push_back({hit.row, score(hit.f, hit.d)});
    const auto byScore = [](const PhraseCells::Ranked& a, const PhraseCells::Ranked& b) {
        return a.score != b.score ? a.score < b.score : a.row < b.row;
    };
    std::sort(all.begin(), all.end(), byScore);
    if (limit <= 0) return {};
    if (size_t(limit) < all.size()) {
        const double cut = all[size_t(limit) - 1].score;
        all.erase(std::find_if(all.begin(), all.end(), [cut](const auto& r) { return r.score > cut; }), all.end());
    }
    return all;
}

void expectBest(const PhraseCells& cells, const std::vector<PhraseCells::Hit>& hits) {
    for (const double avgdl : {2.5, 9.0, 40.0}) {
        for (const int limit : {0, 1, 2, 7, 50, 333, 5000}) {
            SCOPED_TRACE(testing::Message() << "avgdl " << avgdl << " limit " << limit);
            std::vector<PhraseCells::Ranked> got = cells.best(limit, Bm25Like{avgdl});
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const auto& a, const auto& b) {
                return a.score < b.score;
            })) << "walked out of score order";
            std::sort(got.begin(), got.end(), [](const auto& a, const auto& b) {
                return a.score != b.score ? a.score < b.score : a.row < b.row;
            });
            EXPECT_EQ(got, bruteForce(hits, limit, Bm25Like{avgdl}));
        }
    }
}

// Few distinct hit counts and lengths, so that many rows share a cell and the cut falls inside ties; the
// counts are column weights summed, as in the index.
std::vector<PhraseCells::Hit> hitsFrom(std::mt19937& random, quint32 firstRow, int count) {
    static const double kCounts[] = {3, 5, 10, 13, 14, 15, 20, 28, 42};
    std::vector<PhraseCells::Hit> hits;
    for (int i = 0; i < count; ++i) {
        hits.push_back({.row = firstRow + quint32(i),
                        .f = kCounts[random() % std::size(kCounts)],
                        .d = qint32(1 + random() % 30)});
    }
    return hits;
}

TEST(PhraseCellsTest, WalksEveryRowThatCanMakeThePageInScoreOrder) {
    std::mt19937 random(7);
    std::vector<PhraseCells::Hit> hits = hitsFrom(random, 1, 1'000);
    PhraseCells cells = PhraseCells::of(hits);
    EXPECT_EQ(cells.rowCount(), 1'000);
    expectBest(cells, hits);

    // Rows taken out from anywhere (and a row it never held), then rows added one by one.
    std::vector<quint32> gone{1, 2, 500, 999, 1'000, 77'777};
    for (quint32 row = 100; row < 400; row += 3)
        gone.push_back(row);
    cells.remove(gone);
    std::erase_if(hits, [&gone](const PhraseCells::Hit& hit) {
        return std::find(gone.begin(), gone.end(), hit.row) != gone.end();
    });
    for (const PhraseCells::Hit& hit : hitsFrom(random, 2'000, 300)) {
        cells.add(hit);
        hits.push_back(hit);
    }
    EXPECT_EQ(cells.rowCount(), qint64(hits.size()));
    expectBest(cells, hits);

    // Emptied, then filled one row at a time.
    std::vector<quint32> all;
    for (const PhraseCells::Hit& hit : hits)
        all.push_back(hit.row);
    cells.remove(all);
    EXPECT_EQ(cells.rowCount(), 0);
    EXPECT_EQ(cells.cellCount(), 0);
    EXPECT_TRUE(cells.best(10, Bm25Like{5}).empty());
    hits = hitsFrom(random, 1, 40);
    for (const PhraseCells::Hit& hit : hits)
        cells.add(hit);
    expectBest(cells, hits);
}

// Rows handed over all at once are put in the same cells however their counts and lengths spread: a few
// counts (dealt by key), more distinct counts than a key holds and lengths beyond it (sorted instead).
TEST(PhraseCellsTest, RowsHandedOverAtOnceWalkAsRowsAddedOneByOne) {
    std::mt19937 random(11);
    struct Spread {
        const char* name;
        std::vector<PhraseCells::Hit> hits;
    };
    std::vector<Spread> spreads{{"few counts", hitsFrom(random, 1, 3'000)}, {"many counts", {}}, {"long rows", {}}};
    for (quint32 row = 1; row <= 2'000; ++row) {
        spreads[1].hits.push_back({.row = row, .f = double(random() % 700) / 4, .d = qint32(1 + random() % 50)});
        spreads[2].hits.push_back(
            {.row = row, .f = double(1 + random() % 4), .d = qint32(random() % 3 == 0 ? (1 << 24) + 5 : 1 + random() % 9)});
    }
    for (const Spread& spread : spreads) {
        SCOPED_TRACE(spread.name);
        const PhraseCells cells = PhraseCells::of(spread.hits);
        PhraseCells added;
        for (const PhraseCells::Hit& hit : spread.hits)
            added.add(hit);
        EXPECT_EQ(cells.rowCount(), qint64(spread.hits.size()));
        EXPECT_EQ(cells.cellCount(), added.cellCount());
        expectBest(cells, spread.hits);
    }
}

} // namespace
