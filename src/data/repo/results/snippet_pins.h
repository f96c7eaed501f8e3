#pragma once

#include "data/store/tags/tag_counts.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tesra::repo {

// A query or snippet label as triggers compare them: trimmed, lower-cased, and without the leading run of
// characters that are not a-z or 0-9 (so "/addr" and "addr" are the same trigger).
[[nodiscard]] QString triggerNorm(QStringView text);

// The snippets whose label is the query (exact pins) or starts with it (prefix pins): exact pins first, each
// group shortest label first, otherwise in the order given.
[[nodiscard]] QStringList snippetPins(const QString& query, const QList<store::SnippetTrigger>& triggers);

} // namespace tesra::repo
