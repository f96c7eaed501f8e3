/*
 * Checks the read side of tags: how often each is stored, which items carry one, and which items
 * serve as snippets. Tests add items, usually push the oldest one on hold to show that held rows
 * are left out, and query once over everything and once over kept items only.
 */
#include "data/store/tags/tag_counts.h"

#include "data/store/store_fixture.h"

#include <gtest/gtest.h>

using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

class TagCounting : public StoreTest {
protected:
    // The fixture base is constructed before this member, so db already exists when it is bound
    // here.
    TagCounts counts{db};

    void add(const QString& uid, const QStringList& tags, const QStringList& userTags, bool kept = false,
             qint64 age = 0) {
        Tesra item = textItem(uid, "x", age);
        item.tags = tags;
        item.userTags = userTags;
        item.promoted = kept;
        db.upsert(item);
    }
};

TEST_F(TagCounting, FrequenciesCountTagsAsStored) {
    add("a", {"url", "Url"}, {"work", "work"}, true);
    add("b", {"url"}, {"Work"});
    // At age 99 this is the oldest item, so holdOldest(1) picks it and its tags must not be
    // counted.
    add("h", {"url"}, {"work"}, true, 99);
    db.holdOldest(1);
    // Spellings are counted apart and repeats within an item count too: both counts of "work" come
    // from item a, which stores it twice.
    EXPECT_EQ(counts.tagFrequencies(false), (TagFrequencies{{{"url", 2}, {"Url", 1}}, {{"work", 2}, {"Work", 1}}}));
    EXPECT_EQ(counts.tagFrequencies(true), (TagFrequencies{{{"url", 1}, {"Url", 1}}, {{"work", 2}}}));
}

TEST_F(TagCounting, LookupsCoverBothListsKeptOnlyAndLimits) {
    for (int i = 0; i < 55; ++i)
        add(QStringLiteral("t%1").arg(i), {}, {"Work"}, i % 2 == 0, i);
    add("auto", {"work"}, {}, false, -1);
    add("h", {"work"}, {}, true, 99);
    db.holdOldest(1);

    // The 55 user-tagged items plus the one tagged automatically make 56. Of these, the 28 with an
    // even index are kept.
    EXPECT_EQ(counts.countTag("WORK", false), 56);
    EXPECT_EQ(counts.countTag("work", true), 28);
    const QStringList newest = counts.uidsWithTag("work", false);
    // The list of uids stops at 50, although the count above covers all 56.
    ASSERT_EQ(newest.size(), 50);
    // Age -1 lies after kNow, which puts this item ahead of t0.
    EXPECT_EQ(newest.mid(0, 3), (QStringList{"auto", "t0", "t1"}));
    EXPECT_EQ(counts.uidsWithTag("work", true).mid(0, 2), (QStringList{"t0", "t2"}));
    EXPECT_EQ(counts.countTag("wor", false), 0);
}

TEST_F(TagCounting, SnippetLabelsFallBackFromTitleToPreview) {
    const auto snippet = [this](const QString& uid, std::optional<QString> title, std::optional<QString> preview,
                                qint64 age, bool kept = false) {
        Tesra item = textItem(uid, "expansion", age);
        item.userTags = {"Snippet"};
        item.title = std::move(title);
        item.preview = std::move(preview);
        item.promoted = kept;
        db.upsert(item);
    };
    snippet("titled", "  sig  ", "preview", 1, true);
    snippet("blank", " \t", "  addr  ", 2);
    snippet("bare", std::nullopt, std::nullopt, 3);
    // The tag "snippets" merely begins with the word, so this item must not appear.
    add("other", {"snippets"}, {}, false, 0);
    // Labels are trimmed. A blank title counts as missing and gives way to the preview, and with
    // neither the label is empty.
    EXPECT_EQ(counts.snippetTriggers(false),
              (QList<SnippetTrigger>{{"titled", "sig"}, {"blank", "addr"}, {"bare", ""}}));
    EXPECT_EQ(counts.snippetTriggers(true), (QList<SnippetTrigger>{{"titled", "sig"}}));
}

} // namespace
