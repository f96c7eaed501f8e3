/*
 * Checks a small memory of ranked AND pages, looked up by the whole query: terms, weights, limit
 * and versions. A lookup that hits also renews the page's place in the order of eviction, so
 * find() calls here are part of the setup as well as checks. Pages with too many rows are not
 * kept.
 */
#include "data/store/ranking/kept_and_pages.h"

#include <gtest/gtest.h>

namespace tesra::store {
namespace {

KeptAndPages::Query queryOf(const QString& term, quint64 version, int limit = 10) {
    return {.terms = {term, QStringLiteral("\"t\"*")},
            .weights = {0, 14, 10, 3, 5},
            .limit = limit,
            .versions = {version, 1}};
}

// Rows run upward from firstRow and share one score, so a page of any size is a single tie.
RankedRows pageOf(quint32 firstRow, size_t rows) {
    RankedRows page{.rows = {}, .matches = qint64(rows)};
    for (size_t i = 0; i < rows; ++i)
        page.rows.push_back({.row = firstRow + quint32(i), .score = -1.0});
    return page;
}

TEST(KeptAndPages, AnswersOnlyTheSameQueryOverTheSameCells) {
    KeptAndPages kept;
    const KeptAndPages::Query asked = queryOf(QStringLiteral("\"net\"*"), 7);
    kept.keep(asked, pageOf(1, 3));
    ASSERT_NE(kept.find(asked), nullptr);
    EXPECT_EQ(kept.find(asked)->rows, pageOf(1, 3).rows);

    KeptAndPages::Query otherWeights = asked;
    otherWeights.weights[1] = 13;
    // Each query differs from the one kept in a single part: version 8 for 7, limit 11 for 10, a
    // longer term, or one weight of 13 for 14.
    const KeptAndPages::Query others[] = {queryOf(QStringLiteral("\"net\"*"), 8),
                                          queryOf(QStringLiteral("\"net\"*"), 7, 11),
                                          queryOf(QStringLiteral("\"netw\"*"), 7), otherWeights};
    for (const KeptAndPages::Query& other : others)
        EXPECT_EQ(kept.find(other), nullptr);
}

TEST(KeptAndPages, KeepsTheMostRecentlyAskedAndNoPageOfAHugeTie) {
    KeptAndPages kept;
    for (quint64 v = 0; v < KeptAndPages::kKept; ++v)
        kept.keep(queryOf(QStringLiteral("\"a\"*"), v), pageOf(quint32(v), 1));
    // Asked again, the oldest becomes the most recent and outlives the next one kept.
    ASSERT_NE(kept.find(queryOf(QStringLiteral("\"a\"*"), 0)), nullptr);
    // The memory is full with versions 0 to kKept - 1, and the lookup just made renewed 0, so this
    // page pushes out version 1.
    kept.keep(queryOf(QStringLiteral("\"b\"*"), 0), pageOf(0, 1));
    EXPECT_EQ(kept.size(), KeptAndPages::kKept);
    EXPECT_NE(kept.find(queryOf(QStringLiteral("\"a\"*"), 0)), nullptr);
    EXPECT_EQ(kept.find(queryOf(QStringLiteral("\"a\"*"), 1)), nullptr);

    kept.keep(queryOf(QStringLiteral("\"c\"*"), 0), pageOf(0, KeptAndPages::kMostRows + 1));
    EXPECT_EQ(kept.find(queryOf(QStringLiteral("\"c\"*"), 0)), nullptr);
}

} // namespace
} // namespace tesra::store
