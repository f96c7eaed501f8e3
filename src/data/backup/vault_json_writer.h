#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace tesra::backup {

// The compact UTF-8 JSON of {"version":1,"exported_at":…,"device":…,"items":[…]}, the body of a backup's
// manifest and of an export's vault.json, built one item at a time: byte for byte what json::writeUtf8 gives
// for the whole object, without holding every item object at once.
//
// The text is kept in pieces of about a megabyte and joined only by finish(): regrowing one buffer of tens of
// megabytes copies it each time, which held the caller up for hundreds of milliseconds on a loaded machine.
// A writer is a value: callers move it to a worker to append a page of items or to finish it.
class VaultJsonWriter {
public:
    VaultJsonWriter(const QString& exportedAt, const QString& device);

    void append(const json::Object& item);
    [[nodiscard]] int count() const { return m_count; }
    // The finished text; the writer is empty afterwards.
    [[nodiscard]] QByteArray finish();

private:
    QList<QByteArray> m_full; // pieces that reached the piece size, in order
    QByteArray m_open;        // the piece being written
    int m_count = 0;
};

} // namespace tesra::backup
