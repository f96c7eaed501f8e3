/*
 * Checks which snippets a typed query pins and in which order, and the ranking values that depend
 * on the vector model. Queries and triggers are brought to one form by triggerNorm before they
 * meet, so case, outer blanks and a leading slash do not matter.
 */
#include "data/repo/results/ranking_knobs.h"
#include "data/repo/results/snippet_pins.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;

namespace {

TEST(SnippetPins, ExactBeforePrefixShorterFirst) {
    const QList<store::SnippetTrigger> triggers{
        {QStringLiteral("work"), QStringLiteral("Addr: work office")},
        {QStringLiteral("home"), QStringLiteral("Addr: home")},
        {QStringLiteral("short"), QStringLiteral("/addr")},
        {QStringLiteral("blank"), QStringLiteral("  ")},
        {QStringLiteral("other"), QStringLiteral("sig")},
    };
    struct Case {
        const char* query;
        QStringList want;
    };
    // "/addr" becomes "addr" and equals the first query, so it leads; "addr: home" is shorter than
    // "addr: work office" and comes next. "--" shrinks to nothing and must pin nothing, though
    // every trigger starts with an empty string.
    const QList<Case> cases{
        {"addr", {"short", "home", "work"}},
        {"  ADDR: home ", {"home"}},
        {"addr: h", {"home"}},
        {"--", {}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(snippetPins(QString::fromLatin1(c.query), triggers), c.want);
    }
}

TEST(SnippetPins, TriggerNormDropsOnlyTheLeadingRunOfOtherCharacters) {
    EXPECT_EQ(triggerNorm(u"  ;;Addr: Home "), QStringLiteral("addr: home"));
    // The é goes with the leading run, while the colon and blank inside a trigger stay.
    EXPECT_EQ(triggerNorm(u"éclair"), QStringLiteral("clair"));
    EXPECT_EQ(triggerNorm(u"!!!"), QString());
}

TEST(RankingKnobs, FloorsFollowTheVectorModel) {
    struct Case {
        std::optional<QString> model;
        SimilarityFloors want;
    };
    const QList<Case> cases{
        {QStringLiteral("embeddinggemma-300m@int8-mrl256"), {0.38, 0.4}},
        {QStringLiteral("embeddinggemma-300m-ft2@int8-mrl256"), {0.22, 0.23}},
        {QStringLiteral("something-else"), {0.38, 0.4}},
        {std::nullopt, {0.38, 0.4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model.value_or(QStringLiteral("none")).toStdString());
        EXPECT_EQ(floorsFor(c.model), c.want);
    }
    const auto shipped = searchTuningShipped(QStringLiteral("embeddinggemma-300m-ft2@int8-mrl256"));
    // Stops here on a wrong size, since first() and last() need a filled list.
    ASSERT_EQ(shipped.size(), 11);
    EXPECT_EQ(shipped.first(), std::make_pair(QStringLiteral("fts"), 2.0));
    EXPECT_TRUE(shipped.contains(std::make_pair(QStringLiteral("semFloor"), 0.22)));
    EXPECT_EQ(shipped.last(), std::make_pair(QStringLiteral("rrfK"), 60.0));
}

TEST(RankingKnobs, FusionKRoundsHalvesAwayFromZero) {
    // Rounding halves to even would give 60 here.
    EXPECT_EQ(RankingKnobs{.rrfK = 60.5}.k(), 61);
    EXPECT_EQ(RankingKnobs{.rrfK = 60.49}.k(), 60);
}

} // namespace
