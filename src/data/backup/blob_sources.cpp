/*
 * Brings one blob into the blob folder for an import, either from the records of a backup file or
 * from the folder of an export. Both routes answer false when their source has no such blob and
 * throw a BackupIoError when it cannot be stored, so an absent blob and a failed one stay apart
 * for the caller.
 */
#include "data/backup/blob_sources.h"

#include "crypto/backup/backup_file_reader.h"
#include "crypto/backup/backup_format_exception.h"
#include "data/backup/private_files.h"
#include "data/blobs/blob_folder.h"
#include "models/item_size_limit.h"

#include <cerrno>

namespace tesra::backup {

namespace {

void store(const blobs::BlobFolder& blobs, const QString& key, const QByteArray& bytes) {
    if (blobs.write(key, bytes)) return;
    // Taken before the message is built, since the allocations made there may change errno.
    const int error = errno;
    throw crypto::BackupIoError::ofWrite(QStringLiteral("the blob %1 could not be written").arg(key), error);
}

} // namespace

bool SealedBlobSource::fetch(const QString& key) const {
    const std::optional<QByteArray> bytes = m_reader.blobNow(key);
    if (!bytes) return false;
    store(m_blobs, key, *bytes);
    return true;
}

bool ExportBlobSource::fetch(const QString& key) const {
    using CopyIn = blobs::BlobFolder::CopyIn;
    switch (m_blobs.copyIn(key, m_folder + u'/' + key, models::kLargestItemBytes)) {
    case CopyIn::copied:
        return true;
    case CopyIn::missing:
        return false;
    case CopyIn::tooLarge:
        throw crypto::BackupIoError(QStringLiteral("the blob %1 is larger than any item").arg(key));
    case CopyIn::failed:
        // Leaves the switch for the throw below it, so each outcome either returns or throws.
        break;
    }
    throw crypto::BackupIoError(QStringLiteral("the blob %1 could not be copied").arg(key));
}

} // namespace tesra::backup
