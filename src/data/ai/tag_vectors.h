#pragma once

#include "util/json/json_value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tesra::ai {

// The vectors of the tag vocabulary that the tag leg of the search compares query vectors with.
struct TagVectors {
    QHash<QString, QList<float>> table;
    int dim = 0;                         // 0 until tag vectors are read
    std::optional<QString> modelVersion; // the embedding model they were made with

    // Reads the sidecar's answer ("model_version", "dim", "tags": [{"tag", "vec"}]); entries without a "tag"
    // text and a "vec" list of numbers are skipped, as are keys of the wrong type.
    [[nodiscard]] static TagVectors parse(const json::Object& answer);

    [[nodiscard]] bool isEmpty() const { return table.isEmpty(); }
};

} // namespace tesra::ai
