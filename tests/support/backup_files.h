#pragma once

#include "crypto/backup/backup_crypto.h"
#include "crypto/backup/backup_file_writer.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tesra::test {

// The pieces of a backup file, kept apart so a test can damage one and put the file together again.
struct BackupParts {
    struct Record {
        QByteArray name; // raw bytes, so a test can write a name that is not UTF-8
        QByteArray sealed;
    };

    QByteArray magic = QByteArray("TESRAVAULT1\n");
    QByteArray header;   // JSON text
    QByteArray manifest; // sealed
    QList<Record> records;
    // Lengths written instead of the true ones.
    std::optional<quint64> headerLength;
    std::optional<quint64> manifestLength;

    [[nodiscard]] QByteArray bytes() const {
        QByteArray out = magic;
        out += crypto::BackupFileWriter::_u32(headerLength.value_or(quint64(header.size())));
        out += header;
        out += crypto::BackupFileWriter::_u32(manifestLength.value_or(quint64(manifest.size())));
        out += manifest;
        for (const Record& r : records) {
            out += crypto::BackupFileWriter::_u16(quint64(r.name.size()));
            out += r.name;
            out += crypto::BackupFileWriter::_u32(quint64(r.sealed.size()));
            out += r.sealed;
        }
        return out;
    }
};

inline json::Object backupHeader(const json::Object& wrap) {
    return json::Object{
        {"v", 1}, {"created_at", "2025-01-02T03:04:05.000Z"}, {"device", "workstation"}, {"wrap", wrap}};
}

inline json::Object backupManifest(json::Array items) {
    return json::Object{{"version", 1},
                        {"exported_at", "2025-01-02T03:04:05.000Z"},
                        {"device", "workstation"},
                        {"items", std::move(items)}};
}

// A well-formed backup of `manifest` and `blobs` (name, plain bytes) sealed under `key`.
inline BackupParts sealedBackup(const crypto::SecretBytes& key, const json::Object& wrap, const json::Object& manifest,
                                const QList<std::pair<QString, QByteArray>>& blobs) {
    using crypto::BackupCrypto;
    BackupParts parts;
    parts.header = json::writeUtf8(json::Value(backupHeader(wrap)));
    parts.manifest = BackupCrypto::seal(key, BackupCrypto::manifestPart(), json::writeUtf8(json::Value(manifest)));
    for (const auto& [name, plain] : blobs)
        parts.records.append({name.toUtf8(), BackupCrypto::seal(key, BackupCrypto::blobPart(name), plain)});
    return parts;
}

// Records `first` to `first + count - 1` of a run of tiny ones, put together: each a name of four letters and digits of
// its own (ten million differ) and one byte, no item's blob. What a reader must walk at memory speed and not hold.
inline QByteArray tinyRecords(int first, int count) {
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    constexpr int kRecordBytes = 2 + 4 + 4 + 1;
    QByteArray records(qsizetype(count) * kRecordBytes, '\0');
    for (int j = 0; j < count; ++j) {
        const int n = first + j;
        char* record = records.data() + qsizetype(j) * kRecordBytes;
        record[1] = 4;
        record[2] = kDigits[n % 62];
        record[3] = kDigits[n / 62 % 62];
        record[4] = kDigits[n / 3844 % 62];
        record[5] = kDigits[n / 238328 % 62];
        record[9] = 1;
        record[10] = 'x';
    }
    return records;
}

} // namespace tesra::test
