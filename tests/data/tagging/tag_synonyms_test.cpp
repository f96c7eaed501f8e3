/*
 * Checks the synonym table and the two lookups that go with it. The first test counts rows and
 * words and ties those counts to the size of the expansion map; the other two run sample words
 * through the expansions and through tagIntentOf, which treat the same word differently.
 */
#include "data/tagging/tag_synonyms.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tesra::tagging {
namespace {

TEST(TagSynonyms, TableShape) {
    const QList<TagSynonymRow>& rows = kTagSynonyms.rows();
    EXPECT_EQ(rows.size(), 104);
    qsizetype total = 0;
    QSet<QString> distinct;
    QSet<QString> ambiguous;
    for (const TagSynonymRow& row : rows) {
        EXPECT_FALSE(row.synonyms.contains(row.tag)) << row.tag.toStdString();
        for (const QString& word : row.synonyms) {
            EXPECT_EQ(word, word.toLower());
            // A word met a second time, in whatever row, is ambiguous; the set keeps it once
            // however often it returns.
            if (distinct.contains(word)) ambiguous.insert(word);
            distinct.insert(word);
        }
        total += row.synonyms.size();
    }
    EXPECT_EQ(total, 718);
    EXPECT_EQ(distinct.size(), 610);
    EXPECT_EQ(ambiguous.size(), 63);
    // The 610 distinct words less the 63 ambiguous ones leave 547 with an expansion.
    EXPECT_EQ(kSynonymExpansions.map().size(), 547);
    EXPECT_EQ(tagIntents().size(), 637);
    // value() gives an empty string past the end, so a shortened list fails the comparison instead
    // of reading out of range.
    EXPECT_EQ(kTagSynonyms.synonymsOf(u"otp").value(4), u"2fa");
    EXPECT_TRUE(kTagSynonyms.synonymsOf(u"nosuchtag").isEmpty());
}

// The tag comes last, after its first synonym: "digits" gives "numeric", then "number". "numeric"
// is that first synonym, so it gives "number" alone.
TEST(TagSynonyms, Expansions) {
    struct Case {
        const char16_t* term;
        QStringList want;
    };
    for (const Case& c : {Case{u"numeric", {u"number"_qs}}, Case{u"digits", {u"numeric"_qs, u"number"_qs}},
                          Case{u"wesbite", {u"link"_qs, u"url"_qs}},
                          Case{u"jason", {u"data"_qs, u"json"_qs}},          // the first synonym even when ambiguous
                          Case{u"book", {u"isbn"_qs}}, Case{u"contact", {}}, // ambiguous
                          Case{u"payment", {}}, Case{u"Numeric", {}}}) {     // keyed by lower case only
        SCOPED_TRACE(QString::fromUtf16(c.term).toStdString());
        EXPECT_EQ(kSynonymExpansions.value(c.term), c.want);
        // A word without an expansion must be absent as a key, not stored with an empty list.
        EXPECT_EQ(kSynonymExpansions.contains(c.term), !c.want.isEmpty());
    }
}

// Unlike the expansions, this lookup ignores case and keeps a word such as "book" as its own
// intent instead of turning it into "isbn". A final "s" is no sure plural: "notes" gives "note",
// but "news" and "gps" give nothing.
TEST(TagSynonyms, TagIntents) {
    struct Case {
        const char16_t* word;
        std::optional<QString> want;
    };
    for (const Case& c : {Case{u"Emails", u"email"_qs}, Case{u"urls", u"url"_qs}, Case{u"colour", u"color"_qs},
                          Case{u"2fa", u"otp"_qs}, Case{u"ips", std::nullopt}, Case{u"gps", std::nullopt},
                          Case{u"mail", u"mail"_qs}, Case{u"chart", u"chart"_qs}, Case{u"BOOK", u"book"_qs},
                          Case{u"payment", std::nullopt}, Case{u"notes", u"note"_qs}, Case{u"hyperlnks", u"url"_qs},
                          Case{u"news", std::nullopt}, Case{u"", std::nullopt}}) {
        SCOPED_TRACE(QString::fromUtf16(c.word).toStdString());
        EXPECT_EQ(tagIntentOf(c.word), c.want);
    }
}

} // namespace
} // namespace tesra::tagging
