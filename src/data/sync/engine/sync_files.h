#pragma once

#include "data/sync/engine/sync_cursors.h"
#include "data/sync/engine/uploaded_blobs.h"
#include "data/sync/jobs/serial_file_writer.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace tesra::sync {

// What sync keeps on disk in the data folder: the cursors ("cursor.txt") and the blob keys the server holds
// ("uploaded.json"). Both are written off the event loop, landing in the order begun; losing either costs only
// work done again (a walk, an upload).
class SyncFiles {
public:
    explicit SyncFiles(const QString& dataDir);
    ~SyncFiles();
    SyncFiles(const SyncFiles&) = delete;
    SyncFiles& operator=(const SyncFiles&) = delete;

    [[nodiscard]] SyncCursors& cursors() { return m_cursors; }
    [[nodiscard]] const SyncCursors& cursors() const { return m_cursors; }
    void loadCursors() { m_cursorFile.load(m_cursors); }
    [[nodiscard]] UploadedBlobs& uploaded() { return m_uploaded; }
    [[nodiscard]] const UploadedBlobs& uploaded() const { return m_uploaded; }

    // Write the cursors, or the uploaded set, as they are now.
    [[nodiscard]] QCoro::Task<void> saveCursors();
    [[nodiscard]] QCoro::Task<void> saveUploaded();

private:
    SerialFileWriter m_writer;
    CursorFile m_cursorFile;
    SyncCursors m_cursors;
    UploadedBlobs m_uploaded;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace tesra::sync
