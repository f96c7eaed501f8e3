#pragma once

#include "crypto/secret_bytes.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

class QIODevice;

namespace tesra::crypto {

// Streams one backup file into a sink: the magic and the plain header at create, then the sealed manifest,
// then one sealed record per blob. Each step seals and writes on a worker thread, one at a time, so a large
// blob never holds up the UI loop; steps must be awaited in order. A failed write throws BackupIoError with
// the platform's text; a name, header or sealed part too long for its length field throws std::length_error before
// anything of it is written, since a wrapped length would make the rest of the file unreadable.
//
// The writer owns the sink from create until it is destroyed; close() flushes it to disk first.
class BackupFileWriter {
public:
    static QCoro::Task<BackupFileWriter> create(std::unique_ptr<QIODevice> sink, SecretBytes key, json::Object header);

    BackupFileWriter(BackupFileWriter&&) noexcept;
    BackupFileWriter& operator=(BackupFileWriter&&) noexcept;
    ~BackupFileWriter();

    // The manifest object written as compact UTF-8 JSON, so a caller can build a large one piece by piece
    // without holding it twice.
    QCoro::Task<void> writeManifestJson(QByteArray json);
    QCoro::Task<void> writeBlob(QString name, QByteArray plain);
    // Flushes the written bytes to the disk and closes the sink; throws BackupIoError when that fails.
    QCoro::Task<void> close();

    // Big-endian lengths; std::length_error when the number does not fit.
    [[nodiscard]] static QByteArray _u32(quint64 number);
    [[nodiscard]] static QByteArray _u16(quint64 number);

    struct State;

private:
    explicit BackupFileWriter(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace tesra::crypto
