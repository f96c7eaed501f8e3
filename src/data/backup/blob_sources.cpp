#include "data/backup/blob_sources.h"

#include "crypto/backup/backup_file_reader.h"
#include "crypto/backup/backup_format_exception.h"
#include "data/backup/private_files.h"
#include "data/repo/blobs/blob_folder.h"

namespace tesra::backup {

namespace {

void store(const repo::BlobFolder& blobs, const QString& key, const QByteArray& bytes) {
    if (!blobs.write(key, bytes))
        throw crypto::BackupIoError(QStringLiteral("the blob %1 could not be written").arg(key));
}

} // namespace

bool SealedBlobSource::fetch(const QString& key) const {
    const std::optional<QByteArray> bytes = m_reader.blobNow(key);
    if (!bytes) return false;
    store(m_blobs, key, *bytes);
    return true;
}

bool ExportBlobSource::fetch(const QString& key) const {
    const QString from = m_folder + u'/' + key;
    if (!isPlainFile(from)) return false;
    store(m_blobs, key, readWholeFile(from));
    return true;
}

} // namespace tesra::backup
