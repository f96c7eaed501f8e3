/*
 * Checks a memory of phrase walks whose lookups also decide what is still valid. keep() takes no
 * connection state, so each test calls find() with one first, and the walks kept afterwards are
 * found under that state. Two bounds then limit what stays: a count of walks and a total of rows.
 */
#include "data/store/ranking/exact_walks.h"

#include <gtest/gtest.h>

namespace tesra::store {
namespace {

const std::vector<double> kWeights{0, 14, 10, 3, 5};

ExactWalks::Hits hitsOf(size_t rows) {
    ExactWalks::Hits hits;
    for (size_t i = 0; i < rows; ++i)
        hits.push_back({.row = quint32(i), .f = 1, .d = 1});
    return hits;
}

QList<QByteArray> tokensOf(const char* phrase) { return QByteArray(phrase).split(' '); }

TEST(ExactWalks, AWalkIsKeptForItsPhraseWeightsAndStateOfTheConnection) {
    ExactWalks walks;
    const ConnectionState now{.others = 3, .own = 1};
    EXPECT_EQ(walks.find(now, tokensOf("docs python"), kWeights), nullptr);
    walks.keep(tokensOf("docs python"), kWeights, hitsOf(2));
    ASSERT_NE(walks.find(now, tokensOf("docs python"), kWeights), nullptr);
    EXPECT_EQ(walks.find(now, tokensOf("docs python"), kWeights)->size(), 2U);
    EXPECT_EQ(walks.find(now, tokensOf("docs pytho"), kWeights), nullptr);
    EXPECT_EQ(walks.find(now, tokensOf("docs python"), {0, 1, 1, 1, 1}), nullptr);
    // Another commit or a write of the connection's own: every walk may be stale.
    EXPECT_EQ(walks.find({.others = 3, .own = 2}, tokensOf("docs python"), kWeights), nullptr);
    // The lookup with own = 2 does more than miss: it empties the memory, so walks from the
    // earlier state no longer take up room.
    EXPECT_EQ(walks.size(), 0U);
}

TEST(ExactWalks, TheOldestGoBeyondTheBoundsButNeverTheNewest) {
    ExactWalks walks;
    const ConnectionState now{.others = 1, .own = 1};
    (void)walks.find(now, {}, kWeights);
    for (size_t i = 0; i < ExactWalks::kKept + 2; ++i)
        walks.keep({QByteArray::number(qulonglong(i))}, kWeights, hitsOf(1));
    // Walks 0 to kKept + 1 were kept, two over the bound, so 0 and 1 have gone and the newest
    // remains.
    EXPECT_EQ(walks.size(), ExactWalks::kKept);
    EXPECT_EQ(walks.find(now, {QByteArray("0")}, kWeights), nullptr);
    EXPECT_NE(walks.find(now, {QByteArray::number(qulonglong(ExactWalks::kKept + 1))}, kWeights), nullptr);

    walks.keep({QByteArray("huge")}, kWeights, hitsOf(ExactWalks::kMostRows + 1));
    EXPECT_EQ(walks.size(), 1U) << "a walk over the row bound stays alone";
    EXPECT_NE(walks.find(now, {QByteArray("huge")}, kWeights), nullptr);
}

} // namespace
} // namespace tesra::store
