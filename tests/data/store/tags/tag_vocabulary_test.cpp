/*
 * Checks the vocabulary of emitted tags: how often each was seen, its vector, and the canonical
 * tag it stands for. Recording emissions fills the table, the queries group spellings under their
 * canonical tag, and reconciling rewrites the tags of stored items to match a mapping and rebuilds
 * the search index. Recording and reconciling each either complete or change nothing.
 */
#include "data/store/tags/tag_vocabulary.h"

#include "data/store/index_text.h"
#include "data/store/store_fixture.h"

#include <gtest/gtest.h>

using tesra::json::Value;
using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

class Vocabulary : public StoreTest {
protected:
    TagVocabulary vocab{db};

    void emitTags(const QStringList& tags, const QHash<QString, QString>& canonical = {}) {
        vocab.recordTagEmissions(tags, canonical, {});
    }
    void addTagged(const QString& uid, const QStringList& tags, const QStringList& userTags = {}) {
        Tesra item = textItem(uid, "body of " + uid);
        item.tags = tags;
        item.userTags = userTags;
        db.upsert(item);
    }
    // A missing index row reads as a visible marker, so it cannot be mistaken for an item with
    // empty tags.
    QString ftsTags(const QString& uid) {
        return text(QStringLiteral("SELECT tags FROM tesras_fts WHERE uid = '%1'").arg(uid)).value_or("<none>");
    }
};

TEST_F(Vocabulary, RepeatEmissionOnlyCounts) {
    vocab.recordTagEmissions({"invoice"}, {{"invoice", "bill"}}, {{"invoice", {1.0, -2.5}}});
    // "invoice" comes again without canonical tag or vector. Only its count rises to 2; what the
    // first emission stored must not be blanked.
    vocab.recordTagEmissions({"invoice", "receipt"}, {}, {});
    vocab.recordTagEmissions({}, {}, {});
    EXPECT_EQ(vocab.tagVocabAll(), (QList<TagVocabRow>{{"invoice", 2, {1.0, -2.5}}, {"receipt", 1, {}}}));
    EXPECT_EQ(text("SELECT canonical FROM tag_vocab WHERE tag = 'invoice'"), "bill");
    // Vectors are stored as 32-bit little-endian floats: 1.0 is 3F800000, written 0000803F, and
    // -2.5 is C0200000, written 000020C0.
    EXPECT_EQ(text("SELECT hex(vec) FROM tag_vocab WHERE tag = 'invoice'"), "0000803F000020C0");
    EXPECT_EQ(scalar("SELECT dim FROM tag_vocab WHERE tag = 'receipt'"), 0);
}

TEST_F(Vocabulary, FailedEmissionRecordsNothing) {
    // Recording "a" would succeed by itself, so an empty table shows that both tags share one
    // transaction.
    failOn("INSERT", "tag_vocab", "NEW.tag = 'b'");
    EXPECT_THROW(emitTags({"a", "b"}), tesra::sql::SqlError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tag_vocab"), 0);
}

TEST_F(Vocabulary, RepresentativesCountTheirWholeFamily) {
    vocab.recordTagEmissions({"invoice"}, {}, {{"invoice", {0.5}}});
    emitTags({"Invoices"}, {{"Invoices", "invoice"}});
    emitTags({"bill"});
    emitTags({"bill"});
    emitTags({"note"});
    // "Invoices" points to "invoice", so its single emission is added there, giving 2, and it has
    // no row of its own. The vector is the one recorded for the representative.
    EXPECT_EQ(vocab.tagVocabReps(), (QList<TagVocabRow>{{"invoice", 2, {0.5}}, {"bill", 2, {}}, {"note", 1, {}}}));
    // "invoice" was emitted once under each of two spellings: together that is enough.
    EXPECT_EQ(vocab.provisionalTags(), QSet<QString>{"note"});
}

TEST_F(Vocabulary, RowJsonRoundTrips) {
    const TagVocabRow row{"invoice", 3, {0.5, -1.0}};
    EXPECT_EQ(tesra::json::write(Value(row.toJson())), R"({"tag":"invoice","count":3,"vec":[0.5,-1.0]})");
    EXPECT_EQ(TagVocabRow::fromJson(Value(row.toJson())), row);
    // Bad input falls back field by field: a tag that is not a string becomes empty, a missing
    // count becomes 0, and a vector entry that is not a number is dropped.
    EXPECT_EQ(TagVocabRow::fromJson(tesra::json::parse(QStringLiteral(R"({"tag":7,"vec":[1,"x"]})"))),
              (TagVocabRow{"", 0, {1.0}}));
}

TEST_F(Vocabulary, ReconcileMergesAutomaticTagsOfEveryItem) {
    emitTags({"Invoices", "invoice"});
    addTagged("a", {"Invoices", "invoice", "pdf"}, {"Invoices"});
    // This item is put on hold and must still be rewritten: unlike tag edits made by the user,
    // reconciling covers held rows.
    addTagged("h", {"Invoices"});
    db.holdAll("previous");
    addTagged("c", {"pdf"});

    // Items a and h change. Item c has only "pdf", which maps to itself, so it is not counted.
    EXPECT_EQ(vocab.applyTagReconcile({{"Invoices", "invoice"}, {"pdf", "pdf"}}), 2);
    // Both spellings map to "invoice", and the result is stored once.
    EXPECT_EQ(db.getByUid("a")->tags, (QStringList{"invoice", "pdf"}));
    EXPECT_EQ(db.getByUid("a")->userTags, QStringList{"Invoices"});
    EXPECT_EQ(db.getByUid("h")->tags, QStringList{"invoice"});
    EXPECT_EQ(text("SELECT canonical FROM tag_vocab WHERE tag = 'Invoices'"), "invoice");
    EXPECT_EQ(ftsTags("a"), tagText(*db.getByUid("a")));
    // The index is rebuilt as a whole, so an item whose tags did not change must have its rows
    // afterwards as well.
    EXPECT_EQ(indexRows("c"), 2);
    EXPECT_EQ(indexRows("h"), 2);
}

TEST_F(Vocabulary, ReconcileOfIdentitiesTouchesNothing) {
    emitTags({"a"}, {{"a", "b"}});
    addTagged("x", {"a"});
    // A mapping made only of identities is ignored altogether, so "a" still points to "b".
    EXPECT_EQ(vocab.applyTagReconcile({{"a", "a"}}), 0);
    EXPECT_EQ(text("SELECT canonical FROM tag_vocab"), "b");
    // With a real merge beside it, an identity entry makes its tag a representative again.
    emitTags({"c"});
    // No item carries "c", so the result is 0 even though both vocabulary rows change.
    EXPECT_EQ(vocab.applyTagReconcile({{"a", "a"}, {"c", "a"}}), 0);
    EXPECT_EQ(text("SELECT canonical FROM tag_vocab WHERE tag = 'a'"), "a");
    EXPECT_EQ(text("SELECT canonical FROM tag_vocab WHERE tag = 'c'"), "a");
}

TEST_F(Vocabulary, FailedReconcileLeavesTagsAndSearchComplete) {
    emitTags({"Invoices"});
    addTagged("a", {"Invoices"});
    addTagged("b", {"Invoices"});
    const QString indexed = ftsTags("a");
    {
        // A reader still stepping through the index keeps it from being dropped: the rebuild fails after the
        // tags were rewritten.
        tesra::sql::Statement reader = db.connection().prepare(QStringLiteral("SELECT uid FROM tesras_fts"));
        // The statement has to be in the middle of its results to block the drop, so one step is
        // taken and must yield a row. It is finished at the end of the block, before the checks
        // below.
        ASSERT_TRUE(reader.step());
        EXPECT_THROW(vocab.applyTagReconcile({{"Invoices", "invoice"}}), tesra::sql::SqlError);
    }
    EXPECT_EQ(db.getByUid("a")->tags, QStringList{"Invoices"});
    EXPECT_EQ(ftsTags("a"), indexed);
    // The vocabulary change is undone too, and the tag is its own representative again.
    EXPECT_EQ(text("SELECT canonical FROM tag_vocab"), "Invoices");
    EXPECT_EQ(indexRows("a"), 2);
    EXPECT_EQ(indexRows("b"), 2);
    EXPECT_FALSE(db.connection().inTransaction());
}

} // namespace
