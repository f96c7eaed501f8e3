#include "data/sync/engine/sync_files.h"

namespace tesra::sync {

SyncFiles::SyncFiles(const QString& dataDir)
    : m_cursorFile(dataDir + QStringLiteral("/cursor.txt")), m_uploaded(dataDir + QStringLiteral("/uploaded.json")) {}

SyncFiles::~SyncFiles() { m_alive.reset(); }

QCoro::Task<void> SyncFiles::saveCursors() {
    // Nothing of this object is touched once the write is begun: it may be gone when the write ends.
    (void)co_await m_writer.write(m_cursorFile.path(), m_cursors.toLine().toUtf8());
}

QCoro::Task<void> SyncFiles::saveUploaded() {
    const std::weak_ptr<char> alive = m_alive;
    const bool written = co_await m_writer.write(m_uploaded.path(), m_uploaded.takeForSaving());
    if (!written && !alive.expired()) m_uploaded.unsaved();
}

} // namespace tesra::sync
