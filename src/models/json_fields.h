#pragma once

#include "util/json/json_value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::models {

// Typed reads of one key of a JSON object for the strict readers of items, attachments and AI records.
// A missing key and a JSON null both read as absent; a value of another type throws json::TypeError
// naming the key, so the caller can skip or refuse the whole record.

// A JSON number as a whole number, its fraction cut; none when it is not a number, not finite or outside
// the 64-bit range (a double such as 1e300 must not wrap into a plausible time or size).
[[nodiscard]] std::optional<qint64> wholeNumber(const json::Value& value);

[[nodiscard]] std::optional<QString> textField(const json::Object& object, const QString& key);
[[nodiscard]] std::optional<qint64> numberField(const json::Object& object, const QString& key);
[[nodiscard]] std::optional<bool> boolField(const json::Object& object, const QString& key);
[[nodiscard]] QString requiredText(const json::Object& object, const QString& key);
[[nodiscard]] qint64 requiredNumber(const json::Object& object, const QString& key);

enum class NonText { reject, drop };
// An array of texts; `NonText::drop` skips other elements instead of throwing. Absent gives none.
[[nodiscard]] std::optional<QStringList> textListField(const json::Object& object, const QString& key,
                                                       NonText nonText = NonText::reject);

} // namespace tesra::models
