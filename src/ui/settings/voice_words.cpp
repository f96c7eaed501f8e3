/*
 * Turns the two edited texts into a `VoiceWords` and back. `parse` fills a local object line by
 * line and returns the sentence for the first rule line it refuses; size limits are tested only
 * after both texts have been read. `spellingsText` and `rulesText` write the lists out again, with
 * `ruleLine` giving a rule the layout `parse` reads.
 */
#include "ui/settings/voice_words.h"

#include "util/text/code_points.h"

#include <algorithm>

namespace tesra::ui::settings {

namespace {

const QString kRuleShape = QStringLiteral("Use heard phrase => replacement, one rule per line.");
const QString kReplacementShape = QStringLiteral("Use a replacement, optionally followed by | chrome.");
const QString kOnePerPhrase = QStringLiteral("Keep one replacement per heard phrase and app.");
// The numbers are spelled out here, so they must change together with `kMaxEntries`,
// `kMaxSpelling` and `kMaxPhrase`.
const QString kLimits = QStringLiteral("Use up to 500 entries. Spellings: 80 characters. Corrections: 160 characters.");

} // namespace

std::variant<VoiceWords, QString> VoiceWords::parse(const QString& spellings, const QString& rules) {
    VoiceWords words;
    for (const QString& line : spellings.split(u'\n')) {
        const QString spelling = line.trimmed();
        // Case counts here: "Qt" and "QT" both stay, while a second "Qt" is dropped and takes no
        // place in the limit.
        if (!spelling.isEmpty() && !words.vocabulary.contains(spelling)) words.vocabulary.append(spelling);
    }
    for (const QString& line : rules.split(u'\n')) {
        if (line.trimmed().isEmpty()) continue;
        const QStringList sides = line.split(QStringLiteral("=>"));
        if (sides.size() != 2 || sides[0].trimmed().isEmpty() || sides[1].trimmed().isEmpty()) return kRuleShape;
        const QStringList pieces = sides[1].split(u'|');
        // "a => b |" splits into two pieces with a blank second one and is refused; a rule for
        // every app leaves out the bar.
        if (pieces.size() > 2 || pieces[0].trimmed().isEmpty() || (pieces.size() == 2 && pieces[1].trimmed().isEmpty()))
            return kReplacementShape;
        VoiceRule rule{.heard = sides[0].trimmed(),
                       .replacement = pieces[0].trimmed(),
                       .app = pieces.size() == 2 ? pieces[1].trimmed().toLower() : QString()};
        const QString heard = rule.heard.toLower();
        // Phrases clash regardless of case, but only within one app: "Hi => x" refuses a later "hi
        // => y", yet "hi => y | chrome" may stand beside it.
        if (std::any_of(words.corrections.cbegin(), words.corrections.cend(), [&](const VoiceRule& earlier) {
                return earlier.app == rule.app && earlier.heard.toLower() == heard;
            }))
            return kOnePerPhrase;
        words.corrections.append(std::move(rule));
    }
    // Limits in characters, as the user counts them: an emoji is one.
    const auto longSpelling = [](const QString& s) { return tesra::text::codePoints(s) > kMaxSpelling; };
    const auto longRule = [](const VoiceRule& r) {
        return tesra::text::codePoints(r.heard) > kMaxPhrase || tesra::text::codePoints(r.replacement) > kMaxPhrase;
    };
    if (words.vocabulary.size() > kMaxEntries || words.corrections.size() > kMaxEntries ||
        std::any_of(words.vocabulary.cbegin(), words.vocabulary.cend(), longSpelling) ||
        std::any_of(words.corrections.cbegin(), words.corrections.cend(), longRule))
        return kLimits;
    return words;
}

QString VoiceWords::ruleLine(const VoiceRule& rule) {
    QString line = rule.heard + QStringLiteral(" => ") + rule.replacement;
    if (!rule.app.isEmpty()) line += QStringLiteral(" | ") + rule.app;
    return line;
}

QString VoiceWords::spellingsText() const { return vocabulary.join(u'\n'); }

QString VoiceWords::rulesText() const {
    QStringList lines;
    lines.reserve(corrections.size());
    for (const VoiceRule& rule : corrections)
        lines.append(ruleLine(rule));
    return lines.join(u'\n');
}

} // namespace tesra::ui::settings
