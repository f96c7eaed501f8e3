#pragma once

#include "util/json/json_value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tesra::voice {

// The user's correction rules applied to a text: each rule's heard phrase, matched word for word apart from
// letter case and the width of white space, as a whole phrase, is replaced by its replacement. Heard words
// are literal text, never patterns. Replacements are not searched again, so rules never cascade.
struct AppliedRules {
    QString text;
    QList<int> indices;       // the rule index of each replacement, in text order (an index can repeat)
    QStringList replacements; // the inserted texts, in the same order
};

class Corrections {
public:
    static constexpr int kMaxRules = 500;
    static constexpr int kMaxPhrase = 160;

    // `rules` is the list as sent: objects with "heard", "replacement", optional "app" and "enabled";
    // anything not well formed is skipped.
    [[nodiscard]] static AppliedRules apply(const QString& text, const json::Array& rules, const QString& app = {});
};

} // namespace tesra::voice
