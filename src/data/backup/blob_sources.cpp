#include "data/backup/blob_sources.h"

#include "crypto/background.h"
#include "crypto/backup/backup_file_reader.h"
#include "crypto/backup/backup_format_exception.h"
#include "data/backup/private_files.h"
#include "data/repo/blobs/blob_folder.h"

namespace tesra::backup {

namespace {

using crypto::awaitBackground;
using crypto::startInBackground;

void store(const repo::BlobFolder& blobs, const QString& key, const QByteArray& bytes) {
    if (!blobs.write(key, bytes))
        throw crypto::BackupIoError(QStringLiteral("the blob %1 could not be written").arg(key));
}

QFuture<crypto::BackgroundOutcome<bool>> storeInBackground(const repo::BlobFolder& blobs, QString key,
                                                           QByteArray bytes) {
    return startInBackground([&blobs, key = std::move(key), bytes = std::move(bytes)] {
        store(blobs, key, bytes);
        return true;
    });
}

QFuture<crypto::BackgroundOutcome<bool>> copyInBackground(const repo::BlobFolder& blobs, QString key, QString from) {
    return startInBackground([&blobs, key = std::move(key), from = std::move(from)] {
        if (!isPlainFile(from)) return false;
        store(blobs, key, readWholeFile(from));
        return true;
    });
}

} // namespace

QCoro::Task<bool> SealedBlobSource::fetch(QString key) {
    std::optional<QByteArray> bytes = co_await m_reader.blob(key);
    if (!bytes) co_return false;
    co_return co_await awaitBackground(storeInBackground(m_blobs, std::move(key), std::move(*bytes)));
}

QCoro::Task<bool> ExportBlobSource::fetch(QString key) {
    QString from = m_folder + u'/' + key;
    co_return co_await awaitBackground(copyInBackground(m_blobs, std::move(key), std::move(from)));
}

} // namespace tesra::backup
