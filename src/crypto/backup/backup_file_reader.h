#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace tesra::crypto {

// Opens a backup file with its passphrase: checks the magic and the header, unwraps the backup key, opens
// the manifest and indexes the blob records by name without reading their contents. Every length in the
// file is compared with the bytes left and with the bytes really stored on the disk before anything is allocated or
// read, so a hostile file costs no more memory than the room it takes, sparse or not; a hole among the records is
// damage. Only the records of names the manifest's items carry are indexed, the later one of a name met twice; the
// others are checked and passed, so any number of them costs no memory.
//
// open throws BackupFormatException with the sentence for the user, BackupWrongPassphrase, or
// BackupIoError for the file system's own failures; on any failure the file is closed first. The work runs
// on a worker thread. Blobs may be read from several threads at once; close() comes after the last of them.
class BackupFileReader {
public:
    static QCoro::Task<BackupFileReader> open(QString path, QString passphrase);
    // A device open for reading with random access; the reader takes it over.
    static QCoro::Task<BackupFileReader> open(std::unique_ptr<QIODevice> device, QString passphrase);

    BackupFileReader(BackupFileReader&&) noexcept;
    BackupFileReader& operator=(BackupFileReader&&) noexcept;
    ~BackupFileReader();

    [[nodiscard]] const json::Object& manifest() const;
    // The plain bytes of the record with this name; none when the file has no such record. BackupFormatException when
    // the record does not open under the backup key.
    QCoro::Task<std::optional<QByteArray>> blob(QString name);
    // The same, on the calling thread (a worker's): reads the record under a lock and opens it outside it,
    // so several blobs are opened at once.
    [[nodiscard]] std::optional<QByteArray> blobNow(const QString& name) const;
    // Closes the file and lets go of the manifest (empty afterwards), both on the worker.
    QCoro::Task<void> close();

    struct State;

private:
    explicit BackupFileReader(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

} // namespace tesra::crypto
