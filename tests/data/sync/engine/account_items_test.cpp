/*
 * Checks the set of item uids known for the account: its counts of items gained and lost, and a
 * whole walk that gathers a new set beside the old one and swaps it in only at its end.
 */
#include "data/sync/engine/account_items.h"

#include <gtest/gtest.h>

using namespace tesra::sync;

namespace {

QSet<QString> uids(std::initializer_list<const char*> names) {
    QSet<QString> out;
    for (const char* name : names)
        out.insert(QString::fromLatin1(name));
    return out;
}

// What came to be known and what was taken away are counted apart, so a count can be set against either.
TEST(AccountItems, CountsWhatCameAndWhatWasTakenAway) {
    AccountItems items;
    EXPECT_FALSE(items.known());
    items.seed(uids({"a", "b"}));
    items.seen(QStringLiteral("b"));
    items.seen(QStringLiteral("c"));
    items.placed(QStringLiteral("d"));
    items.placed(QStringLiteral("d"));
    items.removed(QStringLiteral("a"));
    items.removed(QStringLiteral("never known"));
    // a, b, c and d, less a. Seeded uids, repeats and the removal of an unknown uid change no
    // count.
    EXPECT_EQ(items.size(), 3);
    EXPECT_EQ(items.added(), 2) << "c found, d placed";
    EXPECT_EQ(items.found(), 1);
    EXPECT_EQ(items.removedCount(), 1);
    items.forget();
    EXPECT_FALSE(items.known());
    EXPECT_EQ(items.added(), 0);
}

TEST(AccountItems, AWholeWalkReplacesWhatWasKnownWhenItEnds) {
    AccountItems items;
    items.seed(uids({"gone", "kept"}));
    items.beginWholeWalk();
    items.seen(QStringLiteral("kept"));
    items.placed(QStringLiteral("pushed meanwhile"));
    EXPECT_TRUE(items.contains(QStringLiteral("gone"))) << "until it ends, what was known stands";
    items.endWholeWalk();
    EXPECT_FALSE(items.contains(QStringLiteral("gone")));
    // "kept" and "pushed meanwhile": an item placed during the walk survives the swap though the
    // walk never saw it.
    EXPECT_EQ(items.size(), 2);

    items.beginWholeWalk();
    items.seen(QStringLiteral("half"));
    items.abandonWholeWalk();
    // Ending after abandoning must do nothing; otherwise "half" would replace the whole set.
    items.endWholeWalk();
    EXPECT_TRUE(items.contains(QStringLiteral("kept"))) << "a walk that failed replaces nothing";
}

} // namespace
