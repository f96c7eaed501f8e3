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

TEST(AccountItems, CountsWhatTheAccountHoldsBeyondWhatCameHere) {
    AccountItems items;
    EXPECT_EQ(items.missing(5), 0) << "nothing known: nothing looked for";
    items.seed(uids({"a", "b"}));
    EXPECT_EQ(items.missing(2), 0);
    items.seen(QStringLiteral("c"));
    items.placed(QStringLiteral("d"));
    items.removed(QStringLiteral("a"));
    EXPECT_EQ(items.missing(3), 0);
    EXPECT_EQ(items.missing(5), 2);
}

TEST(AccountItems, AWholeWalkReplacesWhatWasKnownWhenItEnds) {
    AccountItems items;
    items.seed(uids({"gone", "kept"}));
    items.beginWholeWalk();
    items.seen(QStringLiteral("kept"));
    items.placed(QStringLiteral("pushed meanwhile"));
    EXPECT_EQ(items.missing(3), 0) << "until it ends, what was known stands";
    items.endWholeWalk();
    EXPECT_FALSE(items.contains(QStringLiteral("gone")));
    EXPECT_EQ(items.missing(2), 0);

    items.beginWholeWalk();
    items.seen(QStringLiteral("half"));
    items.abandonWholeWalk();
    items.endWholeWalk();
    EXPECT_TRUE(items.contains(QStringLiteral("kept"))) << "a walk that failed replaces nothing";
}

// An account that counts items it never lists would have them looked for after every pass.
TEST(AccountItems, WhatAWholeWalkLookingForItDidNotFindIsExcused) {
    AccountItems items;
    items.seed(uids({"a"}));
    items.counted(3, /*looked=*/false);
    EXPECT_EQ(items.missing(3), 2);
    items.counted(3, /*looked=*/true);
    EXPECT_EQ(items.missing(3), 0);
    EXPECT_EQ(items.missing(4), 1) << "one more beyond those excused";
    items.counted(2, /*looked=*/false);
    EXPECT_EQ(items.missing(3), 0) << "a count that wanders a little lower keeps what is excused";
    items.forget();
    EXPECT_FALSE(items.known());
}

// A count that wanders must not have the same items looked for each time it comes back up; one that fell for good
// (deleted items no longer counted, say) no longer excuses what it stopped counting.
TEST(AccountItems, OnlyACountThatFellByMoreThanASmallMoveShrinksWhatIsExcused) {
    struct Case {
        const char* name;
        qint64 lower; // the count after a walk of the whole account left 10 excused
        qint64 excused;
    };
    for (const Case& c :
         {Case{"a little lower", 11 - AccountItems::kSmallMove, 10},
          Case{"far lower", 10 - AccountItems::kSmallMove, 9 - AccountItems::kSmallMove}, Case{"higher", 15, 10}}) {
        SCOPED_TRACE(c.name);
        AccountItems items;
        items.seed(uids({"a"}));
        items.counted(11, /*looked=*/true);
        ASSERT_EQ(items.excused(), 10);
        items.counted(c.lower, /*looked=*/false);
        EXPECT_EQ(items.excused(), c.excused);
    }
    AccountItems items;
    items.seed(uids({"a"}));
    items.counted(4, /*looked=*/true);
    items.counted(3, /*looked=*/true);
    EXPECT_EQ(items.excused(), 3) << "a walk of the whole account sets it no lower by a small move either";
}

} // namespace
