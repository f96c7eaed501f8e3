#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QString>

namespace tesra::backup {

// The compact UTF-8 JSON of {"version":1,"exported_at":…,"device":…,"items":[…]}, the body of a backup's
// manifest and of an export's vault.json, built one item at a time: byte for byte what json::writeUtf8 gives
// for the whole object, without holding every item object at once.
class VaultJsonWriter {
public:
    VaultJsonWriter(const QString& exportedAt, const QString& device);

    void append(const json::Object& item);
    [[nodiscard]] int count() const { return m_count; }
    // The finished text; the writer is empty afterwards.
    [[nodiscard]] QByteArray finish();

private:
    QByteArray m_bytes;
    int m_count = 0;
};

} // namespace tesra::backup
