/*
 * Checks a tag tally, a table kept up by three database triggers, against a slower lookup that
 * counts one tag at a time. The first test runs a list of changes on a single store and compares
 * both answers after each, for all items and for kept ones only. The second takes the tally out,
 * adds an item without it and installs it again, so its counts must come from the items already
 * there.
 */
#include "data/store/tally/tag_tally.h"

#include "data/store/store_fixture.h"
#include "data/store/tags/tag_counts.h"
#include "data/store/tags/tag_edits.h"

#include <gtest/gtest.h>

#include <functional>

using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// Tags whose spelling tests the whole-tag, case-blind match: Unicode case, LIKE's own characters, JSON escapes,
// and a tag that is a prefix of another.
const QStringList kAsked{"work", "WORK", "Éclair", "100%", "a_b", "say \"hi\"", "back\\slash", "wor", "url", "none"};

class TagTallyTest : public StoreTest {
protected:
    void add(const QString& uid, const QStringList& tags, const QStringList& userTags, bool kept = false) {
        Tesra item = textItem(uid, "x");
        item.tags = tags;
        item.userTags = userTags;
        item.promoted = kept;
        db.upsert(item);
    }
    // The counts of the one-tag-at-a-time lookup over the items, for every asked tag that has any.
    QHash<QString, int> lookedUp(bool keptOnly) {
        QHash<QString, int> counts;
        TagCounts lookup(db);
        for (const QString& tag : kAsked) {
            // A tag without items is left out instead of stored as 0, so the comparison also
            // demands that the tally leave it out: "none" must be missing on both sides.
            if (const int n = lookup.countTag(tag, keptOnly); n > 0) counts.insert(tag, n);
        }
        return counts;
    }
};

// After every kind of change, counting all asked tags in one read answers what asking the items tag by tag does.
TEST_F(TagTallyTest, AnswersWhatTheTagByTagLookupAnswersThroughEveryChange) {
    struct Step {
        const char* name;
        std::function<void()> run;
    };
    // Each step starts from the store the one before it left, so their order matters: "released"
    // needs the items that "held" put away.
    const QList<Step> steps{
        {"items",
         [&] {
             add("a", {"work", "url"}, {"Work"}, true);
             add("b", {"ÉCLAIR"}, {"éclair", "100%"});
             add("c", {"a_b", "say \"hi\""}, {"back\\slash"}, true);
             add("d", {"workshop"}, {"wo"});
             add("e", {"url", "url"}, {});
         }},
        {"retagged by an upsert", [&] { add("d", {"work"}, {"Url"}); }},
        {"kept",
         [&] {
             add("b", {"ÉCLAIR"}, {"éclair", "100%"}, true);
         }},
        {"renamed", [&] { TagEdits(db).renameTag("url", "link", false); }},
        {"deleted tag", [&] { TagEdits(db).deleteTag("work", true); }},
        {"held", [&] { db.holdOldest(2); }},
        {"released", [&] { db.releaseAllHeld(); }},
        {"unreadable lists",
         [&] {
             // Plain SQL goes around the store's own writing code, leaving the triggers to notice
             // the change. One list is not JSON; the other is, but has a number and a null beside
             // its tag.
             db.connection().exec("UPDATE tesras SET tags = 'not json', user_tags = '[1, \"work\", null]' "
                                  "WHERE uid = 'e'");
         }},
        {"deleted item", [&] { db.deleteItem("a"); }},
        {"history cleared", [&] { db.clearUnpromoted(kNow, false); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        for (const bool keptOnly : {false, true}) {
            SCOPED_TRACE(keptOnly);
            EXPECT_EQ(TagTally::counts(db.connection(), kAsked, keptOnly), lookedUp(keptOnly));
        }
    }
}

TEST_F(TagTallyTest, AStoreTaggedBeforeTheTallyExistedIsCountedWhenOpened) {
    add("a", {"Work"}, {"work"});
    add("b", {}, {"WORK"}, true);
    db.connection().exec("DROP TRIGGER tag_tally_insert; DROP TRIGGER tag_tally_delete; "
                         "DROP TRIGGER tag_tally_update; DROP TABLE tag_tally;");
    add("c", {"work"}, {});
    TagTally::install(db.connection());
    // Three items carry the tag in some case: a in both its lists yet counted once, then b and c.
    // Each asked spelling gets its own entry with the same 3.
    EXPECT_EQ(TagTally::counts(db.connection(), {"work", "Work"}, false),
              (QHash<QString, int>{{"work", 3}, {"Work", 3}}));
    EXPECT_EQ(TagTally::counts(db.connection(), {"work"}, true), (QHash<QString, int>{{"work", 1}}));
    EXPECT_TRUE(TagTally::counts(db.connection(), {}, false).isEmpty());
}

} // namespace
