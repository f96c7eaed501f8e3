/*
 * Checks renaming and deleting tags across all unheld items, and the per-item list of suppressed
 * tags. An edit works either on automatic tags or on the user's own, chosen by its last argument;
 * only the removal of an automatic tag is remembered as suppressed. After an edit the search index
 * must agree with the stored row, and a failed edit must leave every item as it was.
 */
#include "data/store/tags/tag_edits.h"

#include "data/store/index_text.h"
#include "data/store/store_fixture.h"
#include "data/store/tags/tag_counts.h"

#include <gtest/gtest.h>

using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

class TagEditing : public StoreTest {
protected:
    TagEdits edits{db};
    TagCounts counts{db};

    void addTagged(const QString& uid, const QStringList& tags, const QStringList& userTags = {}, qint64 age = 0) {
        Tesra item = textItem(uid, "body of " + uid, age);
        item.tags = tags;
        item.userTags = userTags;
        db.upsert(item);
    }
    // The result is dereferenced unchecked, so the uid must belong to a stored item.
    QStringList tagsOf(const QString& uid) { return db.getByUid(uid)->tags; }
    QStringList userTagsOf(const QString& uid) { return db.getByUid(uid)->userTags; }
    // Compares the tags column of the search index with the text built from the stored item. A
    // missing index row gives no value and so counts as a mismatch.
    bool indexedAsStored(const QString& uid) {
        return text(QStringLiteral("SELECT tags FROM tesras_fts WHERE uid = '%1'").arg(uid)) ==
               tagText(*db.getByUid(uid));
    }
};

TEST_F(TagEditing, SuppressedTagsAreLowerCasedDistinctOrAbsent) {
    addTagged("u", {});
    edits.setSuppressedTags("u", {"Foo", "bar", "FOO", "Éclair"});
    // Lower-casing comes before duplicates are dropped, so "Foo" and "FOO" become one entry in the
    // place of the first.
    EXPECT_EQ(edits.suppressedTags("u"), (QStringList{"foo", "bar", "éclair"}));
    edits.setSuppressedTags("u", {});
    // An empty list is stored as NULL rather than as an empty array, and it reads back as an empty
    // list.
    EXPECT_EQ(text("SELECT suppressed_tags FROM tesras"), std::nullopt);
    EXPECT_EQ(edits.suppressedTags("none"), QStringList());
}

TEST_F(TagEditing, CaseOnlyRenameSuppressesNothing) {
    addTagged("a", {"Foo", "url"});
    addTagged("b", {"FOO"});
    // Old and new name differ only in case. Suppressing the old one would suppress the tag just
    // written, because suppressed tags are kept in lower case.
    EXPECT_EQ(edits.renameTag("Foo", "foo", false), 2);
    EXPECT_EQ(tagsOf("a"), (QStringList{"foo", "url"}));
    EXPECT_EQ(tagsOf("b"), QStringList{"foo"});
    EXPECT_EQ(edits.suppressedTags("a"), QStringList());
    EXPECT_TRUE(indexedAsStored("a"));
}

TEST_F(TagEditing, RenamingAnAutomaticTagSuppressesTheOldOne) {
    addTagged("a", {"Foo", "bar", "x"}, {"Foo"});
    addTagged("b", {"foo"});
    // The tag is suppressed on b beforehand to show that the rename does not add it a second time.
    edits.setSuppressedTags("b", {"foo"});
    addTagged("h", {"foo"}, {}, 10);
    db.holdOldest(1);
    addTagged("none", {"food"});

    // Items a and b change. The held one is skipped, and "food" only begins with the tag.
    EXPECT_EQ(edits.renameTag("FOO", "bar", false), 2);
    EXPECT_EQ(tagsOf("a"), (QStringList{"bar", "x"})); // merged onto the existing tag
    // The last argument is false, so the user's own tag of the same name stays.
    EXPECT_EQ(userTagsOf("a"), QStringList{"Foo"});
    EXPECT_EQ(edits.suppressedTags("a"), QStringList{"foo"});
    EXPECT_EQ(edits.suppressedTags("b"), QStringList{"foo"});
    EXPECT_EQ(tagsOf("none"), QStringList{"food"});
    EXPECT_TRUE(indexedAsStored("a"));
    // Renaming tags does not queue the changed items for push.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM pending_ops"), 0);
}

TEST_F(TagEditing, HeldItemsAreNeverEdited) {
    addTagged("h", {"foo"}, {"foo"});
    db.holdAll("previous");
    EXPECT_EQ(edits.renameTag("foo", "bar", false), 0);
    EXPECT_EQ(edits.deleteTag("foo", true), 0);
    EXPECT_EQ(tagsOf("h"), QStringList{"foo"});
    EXPECT_EQ(userTagsOf("h"), QStringList{"foo"});
}

TEST_F(TagEditing, UserTagEditsNeverSuppress) {
    addTagged("a", {"auto"}, {"Work", "home", "work"});
    EXPECT_EQ(edits.renameTag("work", "job", true), 1);
    // "Work" and "work" both match, and they collapse into a single "job" at the place of the
    // first.
    EXPECT_EQ(userTagsOf("a"), (QStringList{"job", "home"}));
    EXPECT_EQ(edits.deleteTag("HOME", true), 1);
    EXPECT_EQ(userTagsOf("a"), QStringList{"job"});
    EXPECT_EQ(tagsOf("a"), QStringList{"auto"});
    EXPECT_EQ(edits.suppressedTags("a"), QStringList());
    // Renaming to nothing deletes.
    EXPECT_EQ(edits.renameTag("job", "", true), 1);
    EXPECT_EQ(userTagsOf("a"), QStringList());
}

TEST_F(TagEditing, DeletingAnAutomaticTagSuppressesIt) {
    // The item is written without tags and then given them by SQL, since a normal write would drop
    // the repeated "x".
    addTagged("a", {});
    // Item writes drop exact repeats; an older row may still hold one.
    db.connection().exec(QStringLiteral(R"(UPDATE tesras SET tags = '["Url","x","x","url"]')"));
    EXPECT_EQ(edits.deleteTag("URL", false), 1);
    // Both spellings of the deleted tag go and are suppressed as one, while the unrelated repeat
    // is left alone.
    EXPECT_EQ(tagsOf("a"), (QStringList{"x", "x"}));
    EXPECT_EQ(edits.suppressedTags("a"), QStringList{"url"});
    EXPECT_TRUE(indexedAsStored("a"));
}

// Characters that mean something to LIKE or to JSON are matched as themselves; letters match in any case.
TEST_F(TagEditing, TagsMatchLiterallyAndIgnoringUnicodeCase) {
    struct Case {
        QString tag;
        QString near; // a different tag that a careless pattern would also match
    };
    const Case cases[] = {{"a_b", "axb"},
                          {"50%", "50%off"},
                          {"100%", "1000"},
                          {R"(say "hi")", "say hi"},
                          {R"(back\slash)", "backslash"},
                          {"Éclair", "eclair"},
                          {"ÉCLAIR", "Eclair"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag.toStdString());
        // Each case renames and deletes its own matches, so the next starts without them.
        const QString hit = QStringLiteral("hit%1").arg(n), user = QStringLiteral("user%1").arg(n);
        const QString miss = QStringLiteral("miss%1").arg(n++);
        addTagged(hit, {c.tag.toLower()}, {}, 1);
        addTagged(user, {}, {c.tag.toUpper()}, 0);
        addTagged(miss, {c.near}, {c.near});
        EXPECT_EQ(counts.countTag(c.tag, false), 2);
        // Newest first: the user-tagged item has age 0 and the other age 1.
        EXPECT_EQ(counts.uidsWithTag(c.tag, false), (QStringList{user, hit}));
        // The rename reaches only the automatic tag and the delete only the user tag, so each
        // changes one item.
        EXPECT_EQ(edits.renameTag(c.tag, "renamed", false), 1);
        EXPECT_EQ(edits.deleteTag(c.tag, true), 1);
        EXPECT_EQ(tagsOf(hit), QStringList{"renamed"});
        EXPECT_EQ(userTagsOf(user), QStringList());
        EXPECT_EQ(tagsOf(miss), QStringList{c.near});
    }
}

TEST_F(TagEditing, FailedRenameChangesNoItem) {
    addTagged("a", {"foo"});
    addTagged("b", {"foo"});
    // Only the update of b fails. If a was rewritten before it, that change has to be undone too.
    failOn("UPDATE OF tags", "tesras", "NEW.uid = 'b'");
    EXPECT_THROW(edits.renameTag("foo", "bar", false), tesra::sql::SqlError);
    EXPECT_EQ(tagsOf("a"), QStringList{"foo"});
    EXPECT_EQ(edits.suppressedTags("a"), QStringList());
    EXPECT_TRUE(indexedAsStored("a"));
    // A transaction left open would swallow the writes that follow, so the failed edit must end
    // its own.
    EXPECT_FALSE(db.connection().inTransaction());
}

} // namespace
