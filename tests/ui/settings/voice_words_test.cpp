/*
 * Checks how the text of the two word fields becomes a list of spellings and a list of correction
 * rules, and how those lists become text again. Parsing gives either the words or one sentence
 * that explains the refusal, never both, so each test checks which of the two it holds before
 * reading it. A table covers the accepted and refused shapes and both sides of the limits, and a
 * round trip checks that the written text parses back to equal words.
 */
#include "ui/settings/voice_words.h"

#include <gtest/gtest.h>

namespace tesra::ui::settings {
namespace {

// The refusals are spelled out in full because users read them as they are, so a change in wording
// has to be made here too.
const QString kRuleShape = QStringLiteral("Use heard phrase => replacement, one rule per line.");
const QString kReplacementShape = QStringLiteral("Use a replacement, optionally followed by | chrome.");
const QString kOnePerPhrase = QStringLiteral("Keep one replacement per heard phrase and app.");
const QString kLimits = QStringLiteral("Use up to 500 entries. Spellings: 80 characters. Corrections: 160 characters.");

// Builds `count` lines, replacing %1 with 0, 1, 2 and so on. The number keeps the lines distinct;
// identical ones would be dropped as repeats or refused as duplicate phrases before the entry
// limit was tested.
QString lines(int count, const QString& pattern) {
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << pattern.arg(i);
    return out.join(u'\n');
}

TEST(VoiceWords, ParsingTable) {
    // Rows that expect a refusal leave the last two fields empty, and the loop does not look at
    // them.
    struct Case {
        const char* name;
        QString spellings;
        QString rules;
        QString refusal; // empty: accepted
        QStringList vocabulary;
        QList<VoiceRule> corrections;
    };
    // Both strings sit exactly on their limit, so adding one character in a row below is enough to
    // cross it.
    const QString long80(80, u's');
    const QString long160(160, u'r');
    // Characters as the user counts them: each of these emoji is two UTF-16 units.
    const QString emoji80 = QStringLiteral("\U0001F680").repeated(80);
    // 160 emoji take 320 UTF-16 units, so a limit checked with QString::size() would wrongly
    // refuse them.
    const QString emoji160 = QStringLiteral("\U0001F600").repeated(160);
    // Spellings are repeats only if their letter case matches, so iPhone and iphone both stay.
    // Heard phrases are compared without case and per app, so "Cloud code" and "cloud code" clash,
    // yet a rule for chrome can stand beside one without an app.
    const QList<Case> cases{
        {"app trimmed and lowered",
         {},
         QStringLiteral("  cloud code =>  Claude Code | Chrome "),
         {},
         {},
         {{.heard = "cloud code", .replacement = "Claude Code", .app = "chrome"}}},
        {"blank lines skipped",
         QStringLiteral("\n  Tesra \n\n"),
         QStringLiteral("\n   \na => b\n"),
         {},
         {"Tesra"},
         {{.heard = "a", .replacement = "b"}}},
        {"exact repeats dropped, case kept",
         QStringLiteral("iPhone\niPhone\niphone"),
         {},
         {},
         {"iPhone", "iphone"},
         {}},
        {"two arrows", {}, QStringLiteral("a => b => c"), kRuleShape},
        {"no arrow", {}, QStringLiteral("cloud code"), kRuleShape},
        {"nothing heard", {}, QStringLiteral(" => b"), kRuleShape},
        {"nothing to put", {}, QStringLiteral("a => "), kRuleShape},
        {"two bars", {}, QStringLiteral("a => b | x | y"), kReplacementShape},
        {"bar without app", {}, QStringLiteral("a => b |"), kReplacementShape},
        {"bar without replacement", {}, QStringLiteral("a => | chrome"), kReplacementShape},
        {"same phrase twice, any case", {}, QStringLiteral("Cloud code => x\ncloud code => y"), kOnePerPhrase},
        {"same phrase in another app",
         {},
         QStringLiteral("cloud code => x | chrome\ncloud code => y"),
         {},
         {},
         {{.heard = "cloud code", .replacement = "x", .app = "chrome"}, {.heard = "cloud code", .replacement = "y"}}},
        {"same phrase, same app in another case",
         {},
         QStringLiteral("a => x | Chrome\nA => y | chrome"),
         kOnePerPhrase},
        {"80-character spelling", long80, {}, {}, {long80}, {}},
        {"81-character spelling", long80 + u's', {}, kLimits},
        {"160-character phrases", {}, long160 + " => " + long160, {}, {}, {{.heard = long160, .replacement = long160}}},
        {"161-character replacement", {}, QStringLiteral("a => ") + long160 + u'r', kLimits},
        {"161-character heard phrase", {}, long160 + QStringLiteral("r => a"), kLimits},
        {"80-emoji spelling", emoji80, {}, {}, {emoji80}, {}},
        {"81-emoji spelling", emoji80 + QStringLiteral("\U0001F680"), {}, kLimits},
        {"160-emoji phrases", {}, emoji160 + " => " + emoji160, {}, {}, {{.heard = emoji160, .replacement = emoji160}}},
        {"161-emoji heard phrase", {}, emoji160 + QStringLiteral("\U0001F600 => a"), kLimits},
        {"501 spellings", lines(501, QStringLiteral("word%1")), {}, kLimits},
        {"501 rules", {}, lines(501, QStringLiteral("heard %1 => said")), kLimits},
        // The shape of every rule is checked before the limits.
        {"shape before limits", long80 + u's', QStringLiteral("a => b => c"), kRuleShape},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parsed = VoiceWords::parse(c.spellings, c.rules);
        if (!c.refusal.isEmpty()) {
            // std::get throws on the wrong alternative, so the kind is asserted first. A failed
            // assertion ends the whole test, and the rows after it do not run.
            ASSERT_TRUE(std::holds_alternative<QString>(parsed));
            EXPECT_EQ(std::get<QString>(parsed), c.refusal);
            continue;
        }
        // The refusal text on the right is read only when the assertion fails, which is when the
        // variant holds a string.
        ASSERT_TRUE(std::holds_alternative<VoiceWords>(parsed)) << std::get<QString>(parsed).toStdString();
        EXPECT_EQ(std::get<VoiceWords>(parsed).vocabulary, c.vocabulary);
        EXPECT_EQ(std::get<VoiceWords>(parsed).corrections, c.corrections);
    }
    // Five hundred of each is still within the limits.
    const auto full =
        VoiceWords::parse(lines(500, QStringLiteral("word%1")), lines(500, QStringLiteral("heard %1 => x")));
    ASSERT_TRUE(std::holds_alternative<VoiceWords>(full));
    EXPECT_EQ(std::get<VoiceWords>(full).corrections.size(), 500);
}

// What the fields show reads back as the same words.
TEST(VoiceWords, FieldsReadBackAsTheSameWords) {
    // One rule has an app and one does not, so both written forms go through the round trip.
    const VoiceWords words{.vocabulary = {"Claude", "PostgreSQL"},
                           .corrections = {{.heard = "cloud code", .replacement = "Claude Code", .app = "chrome"},
                                           {.heard = "tess ra", .replacement = "Tesra"}}};
    // A rule without an app is written without the bar, since parsing refuses a bar with nothing
    // after it.
    EXPECT_EQ(words.rulesText(), QStringLiteral("cloud code => Claude Code | chrome\ntess ra => Tesra"));
    const auto again = VoiceWords::parse(words.spellingsText(), words.rulesText());
    ASSERT_TRUE(std::holds_alternative<VoiceWords>(again));
    EXPECT_EQ(std::get<VoiceWords>(again).vocabulary, words.vocabulary);
    EXPECT_EQ(std::get<VoiceWords>(again).corrections, words.corrections);
}

} // namespace
} // namespace tesra::ui::settings
