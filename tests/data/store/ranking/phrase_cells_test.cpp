#include "data/store/ranking/phrase_cells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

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
        spreads[2].hits.push_back({.row = row,
                                   .f = double(1 + random() % 4),
                                   .d = qint32(random() % 3 == 0 ? (1 << 24) + 5 : 1 + random() % 9)});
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

// Rows as the cells hold them, sorted: every row with its hit count and length.
using Held = std::vector<std::tuple<quint32, double, qint32>>;

Held heldIn(const std::vector<PhraseCells::Hit>& hits) {
    Held held;
    for (const PhraseCells::Hit& hit : hits)
        held.emplace_back(hit.row, hit.f, hit.d);
    std::sort(held.begin(), held.end());
    return held;
}

Held heldBy(const PhraseCells& cells) {
    Held held;
    cells.forEachRow([&held](quint32 row, double f, qint32 d) { held.emplace_back(row, f, d); });
    std::sort(held.begin(), held.end());
    return held;
}

qint64 distinctCells(const std::vector<PhraseCells::Hit>& hits) {
    std::vector<std::pair<double, qint32>> cells;
    for (const PhraseCells::Hit& hit : hits)
        cells.emplace_back(hit.f, hit.d);
    std::sort(cells.begin(), cells.end());
    return qint64(std::unique(cells.begin(), cells.end()) - cells.begin());
}

// Rows taken out, then rows added one by one.
struct Edit {
    std::vector<quint32> removed;
    std::vector<PhraseCells::Hit> added;
};

// Rows `first`, `first + step`, ... in cells of a few counts and lengths.
std::vector<PhraseCells::Hit> spaced(quint32 first, quint32 step, int count, int seed) {
    std::mt19937 random(seed);
    std::vector<PhraseCells::Hit> hits;
    for (int i = 0; i < count; ++i)
        hits.push_back(
            {.row = first + quint32(i) * step, .f = double(1 + random() % 3), .d = qint32(1 + random() % 4)});
    return hits;
}

std::vector<quint32> rowsOf(const std::vector<PhraseCells::Hit>& hits) {
    std::vector<quint32> rows;
    for (const PhraseCells::Hit& hit : hits)
        rows.push_back(hit.row);
    return rows;
}

// The packed rows are the gaps between a cell's rows in 7-bit groups, and rows added later wait loose until
// they are packed in: whatever the gaps, and however rows are taken out, rewritten and added around a packing,
// the cells hold exactly the rows they were given and walk them in score order.
TEST(PhraseCellsTest, KeepsEveryRowThroughGapsOfEveryWidthAndEveryEdit) {
    // Rows at each width a gap can take, up to the highest rowid the cells keep.
    const std::vector<quint32> widths{0,
                                      1,
                                      2,
                                      127,
                                      128,
                                      129,
                                      16'383,
                                      16'384,
                                      2'097'151,
                                      2'097'152,
                                      268'435'455,
                                      268'435'456,
                                      4'294'967'294u,
                                      4'294'967'295u};
    std::vector<PhraseCells::Hit> oneCell;
    for (const quint32 row : widths)
        oneCell.push_back({.row = row, .f = 3, .d = 5});
    // Close rows and one far beyond them in one cell: its code is set for the close ones, so the far gap's high
    // part runs over many words.
    std::vector<PhraseCells::Hit> farApart;
    for (quint32 row = 0; row < 1'000; ++row)
        farApart.push_back({.row = row, .f = 2, .d = 3});
    farApart.push_back({.row = 4'294'967'295u, .f = 2, .d = 3});
    std::vector<PhraseCells::Hit> descending = spaced(1, 1, 50, 5);
    std::reverse(descending.begin(), descending.end());
    const std::vector<PhraseCells::Hit> many = spaced(10, 3, 3'000, 1);
    // Every row of one cell: the cell goes.
    std::vector<quint32> wholeCell;
    for (const PhraseCells::Hit& hit : many) {
        if (hit.f == many.front().f && hit.d == many.front().d) wholeCell.push_back(hit.row);
    }
    std::vector<PhraseCells::Hit> movedOver = spaced(10, 3, 200, 2);
    for (PhraseCells::Hit& hit : movedOver)
        hit.f += 1;

    struct Case {
        const char* name;
        std::vector<PhraseCells::Hit> loaded;
        std::vector<Edit> edits;
    };
    const Case cases[] = {
        {"gaps of every width in one cell", oneCell, {}},
        {"gaps of every width spread over cells", spaced(0, 4'000'000, 1'000, 3), {}},
        {"close rows and one far beyond them", farApart, {{.removed = {500}}}},
        {"rows handed over in no order", descending, {}},
        {"the lowest and highest rowids taken out", oneCell, {{.removed = {0, 4'294'967'295u}}}},
        {"rows taken out far apart, and rows never held",
         many,
         {{.removed = {10, 13, 4'000, 9'007, 9'000'000, 4'294'967'295u}}}},
        {"every row of a cell taken out", many, {{.removed = wholeCell}}},
        {"rows rewritten into other cells, beside packed rows of those cells",
         many,
         {{.removed = rowsOf(movedOver), .added = movedOver}}},
        {"a rewritten row taken out again before it was packed",
         many,
         {{.removed = {10}, .added = {{.row = 10, .f = 7, .d = 2}}}, {.removed = {10}}}},
        {"an id taken again with a gap wider than any before",
         oneCell,
         {{.removed = {4'294'967'295u}, .added = {{.row = 4'294'967'295u, .f = 1, .d = 1}}}}},
        {"more rows added than wait loose, so that they are packed in",
         many,
         {{.removed = {16, 19}, .added = spaced(20'000, 1, 1'500, 4)},
          {.removed = {20'001, 25}, .added = spaced(30'000, 7, 700, 6)}}},
        {"emptied and filled again",
         spaced(1, 1, 40, 8),
         {{.removed = rowsOf(spaced(1, 1, 40, 8)), .added = spaced(1, 2, 40, 9)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhraseCells cells = PhraseCells::of(c.loaded);
        std::vector<PhraseCells::Hit> expected = c.loaded;
        for (const Edit& edit : c.edits) {
            cells.remove(edit.removed);
            std::erase_if(expected, [&edit](const PhraseCells::Hit& hit) {
                return std::find(edit.removed.begin(), edit.removed.end(), hit.row) != edit.removed.end();
            });
            for (const PhraseCells::Hit& hit : edit.added) {
                cells.add(hit);
                expected.push_back(hit);
            }
        }
        EXPECT_EQ(heldBy(cells), heldIn(expected));
        EXPECT_EQ(cells.rowCount(), qint64(expected.size()));
        EXPECT_EQ(cells.cellCount(), distinctCells(expected));
        expectBest(cells, expected);
    }
}

} // namespace
