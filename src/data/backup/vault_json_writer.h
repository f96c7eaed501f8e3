#pragma once

#include "crypto/backup/backup_crypto.h"
#include "crypto/backup/backup_file_layout.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <limits>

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
    // The longest text a backup's manifest holds: what its length can say, less the seal. An export's vault.json
    // has no length field and no bound.
    static constexpr qint64 kLargestManifestBytes =
        crypto::backup_layout::kLargestManifest - crypto::BackupCrypto::kMinSealedBytes;

    VaultJsonWriter(const QString& exportedAt, const QString& device,
                    qint64 mostBytes = std::numeric_limits<qint64>::max());

    // std::length_error when the text would pass its bound, leaving the item out.
    void append(const json::Object& item);
    [[nodiscard]] int count() const { return m_count; }
    // The finished text; the writer is empty afterwards.
    [[nodiscard]] QByteArray finish();

private:
    QList<QByteArray> m_full; // pieces that reached the piece size, in order
    QByteArray m_open;        // the piece being written
    qint64 m_fullBytes = 0;   // the bytes of m_full
    qint64 m_mostBytes;
    int m_count = 0;
};

} // namespace tesra::backup
