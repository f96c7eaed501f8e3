/*
 * Checks the text kept around a copied selection. splitAround finds the selection in a field and
 * yields the words before and after it; trimmed cuts a context to its word and character limits;
 * sameSelection decides whether two texts are the same selection. The last test covers the
 * emptiness flags, the JSON form and the log text.
 */
#include "models/copy_context.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::models;

namespace {

// Gives the words from "from" up to but not including "to", joined by a space and a line break, so
// the tests also see that white space is collapsed.
QString words(int from, int to) {
    QStringList list;
    for (int i = from; i < to; ++i)
        list.append(QStringLiteral("w%1").arg(i));
    return list.join(QStringLiteral(" \n"));
}

QString joined(int from, int to) { return words(from, to).replace(QStringLiteral(" \n"), QStringLiteral(" ")); }

} // namespace

TEST(CopyContextTrimmed, KeepsTheWordsNearestTheSelection) {
    // Of 100 words 60 stay on each side: the last 60 of the text before the selection, w40 to w99,
    // and the first 60 of the text after it.
    const CopyContext trimmed = CopyContext{.before = words(0, 100), .after = words(0, 100)}.trimmed();
    EXPECT_EQ(trimmed.before, joined(40, 100));
    EXPECT_EQ(trimmed.after, joined(0, 60));
}

TEST(CopyContextTrimmed, CharacterLimitsKeepTheSideTouchingTheSelection) {
    // Three words are far below the word limit, so here the character limit does the cutting, even
    // in the middle of a word.
    const QString longWord(1'600, u'x');
    const CopyContext trimmed = CopyContext{.before = QStringLiteral("far ") + longWord + QStringLiteral(" near"),
                                            .after = QStringLiteral("near ") + longWord + QStringLiteral(" far")}
                                    .trimmed();
    EXPECT_EQ(trimmed.before.size(), CopyContext::kWordsCharLimit);
    EXPECT_TRUE(trimmed.before.endsWith(QStringLiteral(" near")));
    EXPECT_EQ(trimmed.after.size(), CopyContext::kWordsCharLimit);
    EXPECT_TRUE(trimmed.after.startsWith(QStringLiteral("near ")));
}

TEST(CopyContextTrimmed, CutsNeverSplitACharacterOutsideTheBasicPlane) {
    // "😀" is two UTF-16 code units; a limit that falls between them keeps the character out, not half of it.
    const QString emoji = QStringLiteral("\U0001F600");
    // Each text is one code unit over its limit. "before" is cut from its front, so its emoji
    // stands first; the others are cut at the end. Each result is one unit short of its limit,
    // because half a pair may not stay.
    const CopyContext trimmed = CopyContext{.title = QString(CopyContext::kTitleLimit - 1, u't') + emoji,
                                            .url = QString(CopyContext::kUrlLimit - 1, u'u') + emoji,
                                            .before = emoji + QString(CopyContext::kWordsCharLimit - 1, u'b'),
                                            .after = QString(CopyContext::kWordsCharLimit - 1, u'a') + emoji}
                                    .trimmed();
    EXPECT_EQ(*trimmed.title, QString(CopyContext::kTitleLimit - 1, u't'));
    EXPECT_EQ(*trimmed.url, QString(CopyContext::kUrlLimit - 1, u'u'));
    EXPECT_EQ(trimmed.before, QString(CopyContext::kWordsCharLimit - 1, u'b'));
    EXPECT_EQ(trimmed.after, QString(CopyContext::kWordsCharLimit - 1, u'a'));
    // A pair that fits whole is kept whole.
    const CopyContext fits = CopyContext{.title = QString(CopyContext::kTitleLimit - 2, u't') + emoji}.trimmed();
    EXPECT_TRUE(fits.title->endsWith(emoji));
}

TEST(CopyContextTrimmed, TitleAndUrl) {
    // The title limit is 300 and the address limit 600, applied after trimming.
    const CopyContext trimmed = CopyContext{.title = QString(400, u't'),
                                            .url = QStringLiteral("  https://x.y/  "),
                                            .before = QStringLiteral("  ")}
                                    .trimmed();
    EXPECT_EQ(trimmed.title, QString(300, u't'));
    EXPECT_EQ(trimmed.url, QStringLiteral("https://x.y/"));
    EXPECT_EQ(trimmed.before, QString());
    // A blank title becomes absent, while a blank "before" becomes an empty text, as that field is
    // not optional.
    EXPECT_EQ((CopyContext{.title = QStringLiteral("   "), .url = QString(700, u'u')}.trimmed()),
              (CopyContext{.url = QString(600, u'u')}));
}

TEST(CopyContextSplitAround, FindsTheOneOccurrence) {
    // The copied text is trimmed before the search, and both sides come back with their white
    // space collapsed.
    const auto context =
        CopyContext::splitAround(QStringLiteral("alpha  beta\ngamma delta"), QStringLiteral(" gamma "));
    // Stops the test here on failure, as the next line would read an empty optional.
    ASSERT_TRUE(context);
    EXPECT_EQ(*context, (CopyContext{.before = QStringLiteral("alpha beta"), .after = QStringLiteral("delta")}));

    // Without exactly one match it is unknown which place was copied from, so there is no result.
    // In "xaaa y" the text "aa" matches at 1 and at 2, so the search has to move on by one
    // character, not by the match length. A field with nothing but white space around the match
    // has no context to give.
    const std::pair<QString, QString> none[] = {
        {QStringLiteral("one two one"), QStringLiteral("one")},
        {QStringLiteral("xaaa y"), QStringLiteral("aa")}, // overlapping second occurrence
        {QStringLiteral("exactly this"), QStringLiteral("exactly this")},
        {QStringLiteral("  exactly this \n"), QStringLiteral("exactly this")},
        {QStringLiteral("some text"), QStringLiteral("   ")},
        {QStringLiteral("some text"), QStringLiteral("missing")},
    };
    for (const auto& [field, copied] : none) {
        SCOPED_TRACE(field.toStdString() + " / " + copied.toStdString());
        EXPECT_EQ(CopyContext::splitAround(field, copied), std::nullopt);
    }
}

TEST(CopyContextSplitAround, IgnoresHugeFields) {
    QString field(CopyContext::kFieldLimit, u'x');
    field += QStringLiteral(" needle y");
    EXPECT_EQ(CopyContext::splitAround(field, QStringLiteral("needle")), std::nullopt);
    // " needle y" is 9 characters, so this field is exactly at the limit and still accepted; the
    // one above is 9 over.
    field = QString(CopyContext::kFieldLimit - 9, u'x') + QStringLiteral(" needle y");
    EXPECT_TRUE(CopyContext::splitAround(field, QStringLiteral("needle")));
}

TEST(CopyContextSameSelection, ComparesNormalisedTexts) {
    const QString copied = QStringLiteral("hello world");
    const struct {
        QString selection;
        QString copied;
        bool want;
    } cases[] = {
        {QStringLiteral("hello  world\n"), copied, true},   {QStringLiteral("say hello world"), copied, true},
        {QString(20, u'z') + copied, copied, true},         {QString(21, u'z') + copied, copied, false},
        {QStringLiteral("hello"), copied, false},           {QString(), copied, false},
        {QStringLiteral("  "), QStringLiteral(" "), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selection.toStdString());
        EXPECT_EQ(CopyContext::sameSelection(c.selection, c.copied), c.want);
    }
}

TEST(CopyContext, FlagsJsonUrlAndLogText) {
    // An address makes a context non-empty but does not count as words.
    const CopyContext urlOnly{.url = QStringLiteral("https://x.y")};
    EXPECT_FALSE(urlOnly.isEmpty());
    EXPECT_FALSE(urlOnly.hasWords());
    EXPECT_TRUE((CopyContext{.title = QStringLiteral(" "), .before = QStringLiteral("\n")}.isEmpty()));

    // Passing no address keeps the one already there instead of clearing it.
    EXPECT_EQ(urlOnly.withUrl(std::nullopt), urlOnly);
    const CopyContext withWords{.title = QStringLiteral("T"), .before = QStringLiteral("b")};
    EXPECT_EQ(
        withWords.withUrl(QStringLiteral("https://z")),
        (CopyContext{.title = QStringLiteral("T"), .url = QStringLiteral("https://z"), .before = QStringLiteral("b")}));

    // Title and url are left out when absent, but "before" and "after" are written even when
    // empty.
    EXPECT_EQ(json::write(CopyContext{.before = QStringLiteral("b")}.toJson()),
              QStringLiteral(R"({"before":"b","after":""})"));
    EXPECT_EQ(json::write(withWords.withUrl(QStringLiteral("u")).toJson()),
              QStringLiteral(R"({"title":"T","url":"u","before":"b","after":""})"));
    // The log text gives lengths and a yes for the address, never the captured text itself, so
    // "secret title" shows up as 12 chars.
    EXPECT_EQ(CopyContext({.title = QStringLiteral("secret title"),
                           .url = QStringLiteral("u"),
                           .before = QStringLiteral("abc"),
                           .after = QString()})
                  .toString(),
              QStringLiteral("CopyContext(title: 12 chars, url: yes, before: 3 chars, after: 0 chars)"));
}
