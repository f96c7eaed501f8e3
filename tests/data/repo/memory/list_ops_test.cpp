/*
 * Checks the functions that filter, sort, retag and count a plain list of items in memory, with
 * short hand-made lists and no store behind them. The filter tests leave both date limits empty
 * and look at which items come back, mostly as uids in order, so a wrong order fails as well as a
 * wrong item. The retag test changes one list step by step, so its later expectations rest on what
 * the earlier calls left.
 */
#include "data/repo/memory/list_ops.h"

#include <gtest/gtest.h>

namespace tesra::repo {
namespace {

using models::Tesra;

// The sort has to be stable in both directions: a, c and d share second 5, so oldest first is not
// newest first read backwards, which would give d, c, a, b.
TEST(FilterTesras, ItemsOfTheSameSecondKeepTheirListOrderInBothDirections) {
    const QList<Tesra> items{{.uid = QStringLiteral("a"), .createdAt = 5},
                             {.uid = QStringLiteral("b"), .createdAt = 9},
                             {.uid = QStringLiteral("c"), .createdAt = 5},
                             {.uid = QStringLiteral("d"), .createdAt = 5}};
    auto order = [&](models::SortMode sort) {
        QStringList out;
        for (const Tesra& t : filterTesras(items, {}, models::Scope::all, {}, {}, sort))
            out.append(t.uid);
        return out;
    };
    EXPECT_EQ(order(models::SortMode::newest), (QStringList{"b", "a", "c", "d"}));
    EXPECT_EQ(order(models::SortMode::oldest), (QStringList{"a", "c", "d", "b"}));
}

TEST(FilterTesras, SecretTagIsFilteredAsTheIndexedSearchDoesAndNoteIsSearched) {
    const QList<Tesra> items{{.uid = QStringLiteral("s"), .tags = {QStringLiteral("secret")}},
                             {.uid = QStringLiteral("n"), .note = QStringLiteral("Remember The Milk")}};
    const QList<Tesra> secrets = filterTesras(items, QStringLiteral("tag:secret"), models::Scope::all, {}, {}, {});
    ASSERT_EQ(secrets.size(), 1) << "a tag filter names the stored tags, the hidden secret tag too";
    EXPECT_EQ(secrets[0].uid, QStringLiteral("s"));
    EXPECT_TRUE(filterTesras(items, QStringLiteral("secret"), models::Scope::all, {}, {}, {}).isEmpty())
        << "the secret tag is never shown, so no word finds it";
    ASSERT_EQ(filterTesras(items, QStringLiteral("milk"), models::Scope::all, {}, {}, {}).size(), 1);
}

TEST(FilterTesras, KindIsAndHasFilterAsTheIndexedSearchDoes) {
    // The text item holds filter terms as plain words in its content. A search that took
    // kind:image or is:kept for words would find it, so its absence from the results shows that
    // they were read as filters.
    const QList<Tesra> items{
        {.uid = QStringLiteral("text"), .content = QStringLiteral("kind:image is:kept has:file sunset")},
        {.uid = QStringLiteral("photo"),
         .kind = models::Kind::photo,
         .blobKey = QStringLiteral("b1"),
         .preview = QStringLiteral("sunset")},
        {.uid = QStringLiteral("kept"), .promoted = true, .content = QStringLiteral("sunset notes")},
        {.uid = QStringLiteral("file"), .kind = models::Kind::file, .filename = QStringLiteral("has:link.txt")},
    };
    struct Case {
        const char* query;
        QStringList uids;
    };
    // has:file asks for a blob, not for the kind: the photo has a blobKey and is found, while the
    // item of kind file has none and is not. Filters and words must all match, so kind:file
    // is:kept finds nothing.
    const Case cases[] = {
        {"kind:image", {"photo"}},
        {"KIND:Img sunset", {"photo"}},
        {"kind:video", {}},
        {"is:kept", {"kept"}},
        {"is:vault sunset", {"kept"}},
        {"has:file", {"photo"}},
        {"sunset has:blob", {"photo"}},
        // An `is:` or `has:` value the search does not know is searched as words.
        {"has:link", {"file"}},
        // Not at the start of a word: searched for as written.
        {"xkind:image", {}},
        {"kind:file is:kept", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        QStringList uids;
        for (const Tesra& t : filterTesras(items, QString::fromUtf8(c.query), models::Scope::all, {}, {}, {}))
            uids.append(t.uid);
        EXPECT_EQ(uids, c.uids);
    }
}

TEST(RetagInPlace, ReplacesDropsAndDeduplicatesOnlyInTheChosenList) {
    QList<Tesra> items{
        {.uid = QStringLiteral("1"),
         .updatedAt = 7,
         .tags = {QStringLiteral("a")},
         .userTags = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {.uid = QStringLiteral("2"), .userTags = {QStringLiteral("A")}},
    };
    // Item 1 goes from a, b, c to c, b: the new tag takes the place of the old one and the later c
    // is dropped as a duplicate. Item 2 has a capital A, so the count stays at 1.
    EXPECT_EQ(retagInPlace(items, QStringLiteral("a"), QStringLiteral("c"), true), 1) << "exact match only";
    EXPECT_EQ(items[0].userTags, (QStringList{"c", "b"}));
    EXPECT_EQ(items[0].tags, QStringList{"a"}) << "automatic tags untouched";
    EXPECT_EQ(items[0].updatedAt, 7);

    EXPECT_EQ(retagInPlace(items, QStringLiteral("b"), QString(), true), 1);
    EXPECT_EQ(items[0].userTags, QStringList{"c"}) << "an empty new tag drops the old one";
    // std::nullopt drops the tag just as the empty string did above, here from the automatic tags.
    EXPECT_EQ(retagInPlace(items, QStringLiteral("a"), std::nullopt, false), 1);
    EXPECT_TRUE(items[0].tags.isEmpty());
    EXPECT_EQ(retagInPlace(items, QStringLiteral("x"), QStringLiteral("secret"), false), 0);
}

TEST(TagFreqOf, CountsEveryOccurrenceAndOnlyKeptItemsWhenAsked) {
    const QList<Tesra> items{
        {.uid = QStringLiteral("1"),
         .promoted = true,
         .tags = {QStringLiteral("url")},
         .userTags = {QStringLiteral("w")}},
        {.uid = QStringLiteral("2"), .tags = {QStringLiteral("url"), QStringLiteral("url")}},
    };
    // Item 1 has url once and item 2 has it twice, which makes 3: occurrences are counted, not
    // items. With true, item 2 falls out because it is not promoted.
    EXPECT_EQ(tagFreqOf(items, false).automatic, (QHash<QString, int>{{QStringLiteral("url"), 3}}));
    EXPECT_EQ(tagFreqOf(items, true).automatic, (QHash<QString, int>{{QStringLiteral("url"), 1}}));
    EXPECT_EQ(tagFreqOf(items, true).user, (QHash<QString, int>{{QStringLiteral("w"), 1}}));
}

} // namespace
} // namespace tesra::repo
