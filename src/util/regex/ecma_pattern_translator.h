#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace tesra::regex {

// The callout the translation places after an optional capturing group that can match empty; whoever matches
// must fail the path there when that group's latest capture is empty. Other callout numbers are free.
constexpr int kEmptyIterationCallout = 2;

struct TranslationOptions {
    bool ignoreCase = false;
    bool multiLine = false;
    bool dotAll = false;
};

// A JavaScript pattern rewritten for PCRE2 (16-bit, no UTF, no UCP). The PCRE2 text must be compiled with
// PCRE2_DOTALL and PCRE2_MATCH_UNSET_BACKREF, plus PCRE2_CASELESS when ignoreCase was asked for: every
// character class, anchor and '.' is spelled out so that PCRE2's own newline and case rules never apply
// beyond ASCII case folding.
struct TranslatedPattern {
    QString pcre;
    int captureCount = 0;
    QList<QString> groupNames; // one per group, group 0 first; "" when unnamed
    bool hasNamedGroups = false;
    bool hasUnboundedRepeat = false; // some *, + or {n,}: a search may scan far from each start
};

// Parses ECMAScript (ECMA-262, non-Unicode mode with the web-compatibility grammar of Annex B) and throws
// RegexError with a readable message when the pattern is not valid JavaScript.
[[nodiscard]] TranslatedPattern translateEcmaPattern(QStringView pattern, TranslationOptions options);

} // namespace tesra::regex
