#pragma once

#include "util/json/json_value.h"

#include <QString>

#include <optional>

namespace tesra::ai {

// tag_vectors.json in the data directory: the sidecar's tag-vector answer as it printed it, so the next
// start need not ask again.
class TagVectorsFile {
public:
    static constexpr auto kName = "tag_vectors.json";

    explicit TagVectorsFile(const QString& dataDir) : m_path(dataDir + u'/' + QLatin1String(kName)) {}
    [[nodiscard]] const QString& path() const { return m_path; }

    // None when the file is missing, unreadable or not a JSON object.
    [[nodiscard]] std::optional<json::Object> read() const;
    // Compact JSON, replacing the old file only once the new one is complete; false when it could not.
    bool write(const json::Object& answer) const;

private:
    QString m_path;
};

} // namespace tesra::ai
