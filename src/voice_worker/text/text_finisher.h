#pragma once

#include "util/json/json_value.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesra::voice {

class Punctuator;

struct FinishedText {
    QString text;
    QList<int> appliedRules;
    std::optional<QString> warning;
};

// The last step of a take: the user's corrections, then punctuation and capitals, then preferred spellings.
// `settings` is the take's settings object; values of the wrong type read as their defaults.
[[nodiscard]] FinishedText finishText(const QString& raw, const json::Object& settings, Punctuator* punctuator,
                                      const QString& app = {});

} // namespace tesra::voice
