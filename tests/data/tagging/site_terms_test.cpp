/*
 * Pins down the site table and the detectors' word sets, so that an edit to either shows up as a
 * failed expectation. One test walks every row of the table for its form and totals, the next
 * looks hosts up through siteTermsFor, and the last probes the word sets with words on both sides
 * of their limits.
 */
#include "data/tagging/site_terms.h"

#include "data/tagging/detector_word_sets.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tesra::tagging {
namespace {

TEST(SiteTerms, TableShape) {
    const QHash<QString, QStringList>& table = siteTable();
    // Adding or removing a host means changing this number, and often the count of distinct terms
    // below.
    EXPECT_EQ(table.size(), 265);
    QSet<QString> distinct;
    for (auto row = table.cbegin(); row != table.cend(); ++row) {
        SCOPED_TRACE(row.key().toStdString());
        EXPECT_EQ(row.key(), row.key().toLower());
        EXPECT_FALSE(row.key().startsWith(u"www."));
        EXPECT_GE(row->size(), 2);
        EXPECT_LE(row->size(), 5);
        // A set drops repeats, so equal sizes mean that no term occurs twice in the row.
        EXPECT_EQ(QSet<QString>(row->begin(), row->end()).size(), row->size());
        for (const QString& term : *row) {
            EXPECT_EQ(term, term.toLower());
            EXPECT_FALSE(term.trimmed().isEmpty());
            distinct.insert(term);
        }
    }
    // Terms are shared between hosts: 265 rows of at least two terms hold 530 or more, of which
    // 430 differ.
    EXPECT_EQ(distinct.size(), 430);
}

// A host that is not listed takes the terms of a listed parent, as "m.youtube.com" does. The
// longer "gist.github.com" has terms of its own. With no listed parent the answer is an empty
// list.
TEST(SiteTerms, MostSpecificListedHostWins) {
    EXPECT_EQ(siteTermsFor(u"gist.github.com"), (QStringList{u"gist"_qs, u"snippet"_qs, u"code"_qs}));
    EXPECT_EQ(siteTermsFor(u"m.youtube.com"), siteTermsFor(u"youtube.com"));
    EXPECT_EQ(siteTermsFor(u"a.b.docs.python.org"), siteTermsFor(u"docs.python.org"));
    EXPECT_EQ(siteTermsFor(u"amazon.de").last(), u"amazon");
    EXPECT_TRUE(siteTermsFor(u"example.com").isEmpty());
    EXPECT_TRUE(siteTermsFor(u"com").isEmpty());
    EXPECT_TRUE(siteTermsFor(u"").isEmpty());
}

// Case counts in these sets, and a near spelling is not accepted: "gray" is in, "grey" is not.
TEST(DetectorWordSets, MembershipIsExact) {
    EXPECT_TRUE(isCssColorName(u"rebeccapurple"));
    EXPECT_TRUE(isCssColorName(u"gray"));
    EXPECT_FALSE(isCssColorName(u"grey"));
    EXPECT_FALSE(isCssColorName(u"darkslategrey"));
    EXPECT_FALSE(isCssColorName(u"Red"));
    for (const QStringView word : {u"gold", u"orange", u"tan", u"sienna"}) {
        EXPECT_TRUE(isAmbiguousColorWord(word));
        EXPECT_TRUE(isCssColorName(word));
    }
    EXPECT_TRUE(isEnvNameExclusion(u"DEBUG"));
    EXPECT_FALSE(isEnvNameExclusion(u"debug"));
    EXPECT_TRUE(isTicketPrefixExclusion(u"CVE"));
    EXPECT_FALSE(isTicketPrefixExclusion(u"JIRA"));
    EXPECT_TRUE(isNumberGuardTag(u"wallet"));
    EXPECT_FALSE(isNumberGuardTag(u"phone"));
}

} // namespace
} // namespace tesra::tagging
