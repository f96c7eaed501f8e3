/*
 * Fills an in-memory store with tagged items and asks the same questions of TagLookup and of the
 * store's TagCounts, which must agree on uids, their order and the snippet triggers. A few fixed
 * answers are checked as well, because two equally empty results would also agree.
 */
#include "data/repo/results/tag_lookup.h"

#include "data/store/tesra_db.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;

namespace {

models::Tesra tagged(const QString& uid, qint64 created, QStringList tags, QStringList userTags = {}) {
    return models::Tesra{.uid = uid,
                         .createdAt = created,
                         .updatedAt = created,
                         .tags = std::move(tags),
                         .userTags = std::move(userTags),
                         .content = QStringLiteral("text ") + uid};
}

// The index path must answer exactly what the store's own scan answers.
class TagLookupTest : public testing::Test {
protected:
    void expectSameAsStore(const QString& tag) {
        SCOPED_TRACE(tag.toStdString());
        // Both settings run for each tag, so the filtered and the unfiltered answers are compared.
        for (bool keptOnly : {false, true}) {
            EXPECT_EQ(TagLookup(db).uidsWithTag(tag, keptOnly), store::TagCounts(db).uidsWithTag(tag, keptOnly));
            EXPECT_EQ(TagLookup(db).snippetTriggers(keptOnly), store::TagCounts(db).snippetTriggers(keptOnly));
        }
    }

    store::TesraDb db = store::TesraDb::memory();
};

TEST_F(TagLookupTest, AnswersLikeTheStoreForRareTags) {
    db.upsert(tagged(QStringLiteral("a"), 10, {QStringLiteral("Invoice")}));
    db.upsert(tagged(QStringLiteral("b"), 20, {}, {QStringLiteral("invoice")}).copyWith({.promoted = true}));
    db.upsert(tagged(QStringLiteral("c"), 30, {QStringLiteral("invoices")}));    // a stem, not the tag
    db.upsert(tagged(QStringLiteral("d"), 40, {QStringLiteral("old invoice")})); // holds the word, not the tag
    // Needs case folding beyond ASCII, as it is looked up as "ärger" below; "c++" ends in
    // characters that are not part of a word.
    db.upsert(tagged(QStringLiteral("e"), 50, {QStringLiteral("ÄRGER"), QStringLiteral("c++")}));
    db.upsert(tagged(QStringLiteral("f"), 60, {QStringLiteral("say \"hi\"")}));
    db.upsert(
        tagged(QStringLiteral("s1"), 70, {QStringLiteral("snippet")}).copyWith({.title = QStringLiteral(" Sig ")}));
    db.upsert(
        tagged(QStringLiteral("s2"), 80, {}, {QStringLiteral("Snippet")}).copyWith({.preview = QStringLiteral("p")}));
    // Looked up as "100%" and as "100_": both end in an SQL LIKE wildcard, and as a pattern the
    // second would match this tag.
    db.upsert(tagged(QStringLiteral("g"), 95, {QStringLiteral("100%")}));
    db.upsert(tagged(QStringLiteral("held"), 5, {QStringLiteral("invoice"), QStringLiteral("snippet")}));
    // The item created at 5 is the oldest, so it is the one held. It carries both tags asked for
    // below and must show up in neither answer.
    ASSERT_EQ(db.holdOldest(1), 1);

    for (const char* tag : {"invoice", "INVOICE", "invoices", "old invoice", "ärger", "c++", "say \"hi\"", "100%",
                            "100_", "snip", "nothing", "+++"})
        expectSameAsStore(QString::fromUtf8(tag));
    // b was created at 20 and a at 10, so b leads, and a user tag counts like any other tag.
    EXPECT_EQ(TagLookup(db).uidsWithTag(QStringLiteral("invoice"), false), (QStringList{"b", "a"}));
    EXPECT_EQ(TagLookup(db).snippetTriggers(false).size(), 2);
}

TEST_F(TagLookupTest, CommonTagsStayNewestFirstAndCapped) {
    QList<models::Tesra> items;
    // The counter is both uid and creation time, so 2099 is the newest; every third item is
    // promoted.
    for (int i = 0; i < 2'100; ++i)
        items.append(tagged(QString::number(i), i, {QStringLiteral("code")}).copyWith({.promoted = i % 3 == 0}));
    db.upsertMany(items);
    expectSameAsStore(QStringLiteral("code"));
    EXPECT_EQ(TagLookup(db).uidsWithTag(QStringLiteral("code"), false).first(), QStringLiteral("2099"));
}

} // namespace
