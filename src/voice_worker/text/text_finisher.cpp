/*
 * Takes the raw text through three passes, each working on what the one before left.
 * Corrections::apply makes the user's replacements, Punctuator::restore adds marks and capitals,
 * and a second Corrections::apply brings preferred spellings into their exact form. A failure in
 * punctuation costs only that pass: the corrected text goes on to the spellings, with a warning.
 */
#include "voice_worker/text/text_finisher.h"

#include "util/text/code_points.h"

#include "voice_worker/text/corrections.h"
#include "voice_worker/text/punctuator.h"
#include "voice_worker/text/words.h"

#include <exception>

namespace tesra::voice {

namespace {

json::Array arrayOr(const json::Object& settings, const QString& key) {
    const json::Value* value = settings.find(key);
    return value && value->isArray() ? value->toArray() : json::Array{};
}

// Spellings become rules whose heard phrase and replacement are the spelling itself, so every occurrence in
// any letter case and spacing takes the spelling's exact form.
json::Array spellingRules(const QStringList& inserted, const json::Array& vocabulary) {
    json::Array rules;
    auto add = [&](const json::Value& spelling) {
        if (!spelling.isString() || tesra::text::codePoints(spelling.toString()) > Corrections::kMaxPhrase) return;
        rules.append(json::Object{{QStringLiteral("heard"), spelling}, {QStringLiteral("replacement"), spelling}});
    };
    for (const QString& text : inserted)
        add(text);
    // The cap counts the entries looked at, skipped ones too; the inserted replacements come on
    // top of it.
    for (qsizetype i = 0; i < std::min<qsizetype>(vocabulary.size(), Corrections::kMaxRules); ++i)
        add(vocabulary[i]);
    return rules;
}

} // namespace

FinishedText finishText(const QString& raw, const json::Object& settings, Punctuator* punctuator, const QString& app) {
    const AppliedRules corrected = Corrections::apply(raw, arrayOr(settings, QStringLiteral("corrections")), app);
    FinishedText out{corrected.text, corrected.indices, std::nullopt};

    const json::Value punctuation = settings.value(QStringLiteral("punctuation"));
    // Only an explicit false switches punctuation off; a missing value or one of another type
    // leaves it on.
    const bool punctuate = !(punctuation.isBool() && !punctuation.toBool());
    if (punctuate && punctuator && !corrected.text.isEmpty()) {
        try {
            Punctuator::Restored restored = punctuator->restore(corrected.text);
            out.text = std::move(restored.text);
            out.warning = std::move(restored.warning);
        } catch (const std::exception&) {
            out.text = corrected.text;
            out.warning = QStringLiteral("Punctuation unavailable; original words kept.");
        }
    }
    if (words(out.text) != words(corrected.text)) {
        out.text = corrected.text;
        out.warning = QStringLiteral("Punctuation changed words; original words kept.");
    }

    // Restoring lower-cases the text first, so replacements made above may have lost their
    // capitals. The pass follows the word comparison because a spelling may join words, which that
    // check would reject.
    const json::Array spellings =
        spellingRules(corrected.replacements, arrayOr(settings, QStringLiteral("vocabulary")));
    if (!spellings.isEmpty()) out.text = Corrections::apply(out.text, spellings).text;
    return out;
}

} // namespace tesra::voice
