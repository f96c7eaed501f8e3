#pragma once

#include "util/json/json_value.h"

#include <QList>
#include <QString>

namespace tesra::store {

// One tag of the AI tag vocabulary: how often the sidecar emitted it and its embedding (empty when none).
struct TagVocabRow {
    QString tag;
    qint64 count = 0;
    QList<double> vec;

    // {"tag": ..., "count": ..., "vec": [...]}
    [[nodiscard]] json::Object toJson() const;
    // Lenient: a missing or mistyped key reads as its default, non-numbers in "vec" are skipped.
    [[nodiscard]] static TagVocabRow fromJson(const json::Value& value);

    friend bool operator==(const TagVocabRow&, const TagVocabRow&) = default;
};

} // namespace tesra::store
