/*
 * Checks the order in which a queue of wanted terms hands them out, by filling it and then
 * draining it to the end.
 */
#include "data/store/ranking/wanted_queue.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tesra::store {
namespace {

// Empties the queue as it reads: next() leaves the term in place, so without done() the loop would
// not end.
QStringList termsOf(WantedQueue& queue) {
    QStringList terms;
    while (const WantedQueue::Wanted* next = queue.next()) {
        terms << next->term;
        queue.done(next->term);
    }
    return terms;
}

TEST(WantedQueue, TheTermMetLastIsLearntFirstAndEachWaitsOnce) {
    WantedQueue queue;
    EXPECT_EQ(queue.next(), nullptr);
    queue.want(QStringLiteral("\"se\"*"), {1});
    queue.want(QStringLiteral("\"ser\"*"), {1});
    queue.want(QStringLiteral("\"se\"*"), {2});
    ASSERT_NE(queue.next(), nullptr);
    EXPECT_EQ(queue.next()->weights, std::vector<double>{2}) << "wanted again, with the weights asked last";
    EXPECT_EQ(termsOf(queue), (QStringList{"\"se\"*", "\"ser\"*"}));
    EXPECT_TRUE(queue.empty());
}

TEST(WantedQueue, BeyondItsBoundTheLongestWaitingIsForgotten) {
    WantedQueue queue;
    QStringList expected;
    // Runs one past the bound: were kMost 3, t0 to t3 would be wanted, t0 dropped, and t3, t2, t1
    // expected.
    for (size_t i = 0; i <= WantedQueue::kMost; ++i) {
        const QString term = QStringLiteral("\"t%1\"*").arg(i);
        queue.want(term, {1});
        if (i > 0) expected.prepend(term);
    }
    EXPECT_EQ(queue.size(), WantedQueue::kMost);
    EXPECT_EQ(termsOf(queue), expected);
}

} // namespace
} // namespace tesra::store
