/*
 * Brings blob files onto this device and drops them again, keeping the store's record of local
 * presence in step with the folder. Downloads go through ensureBlob, which checks the folder,
 * claims the key, fetches, opens, writes and then records. The bulk calls feed it rows from the
 * store: redownloadBlobs waits for each item, prefetchPhotos starts several and moves on. Both
 * ensureBlob and redownloadBlobs consult the alive watch after a suspension before they touch
 * m_ctx again.
 */
#include "data/repo/blobs/blob_upkeep.h"

#include "crypto/tesra_crypto.h"
#include "data/blobs/blob_folder.h"
#include "data/blobs/blob_key.h"
#include "data/blobs/blob_rows.h"
#include "data/repo/blobs/blob_downloads.h"
#include "data/store/tesra_db.h"
#include "models/files/file_type.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <stdexcept>

namespace tesra::repo {

namespace {

Q_LOGGING_CATEGORY(lcBlobs, "tesra.repo.blobs")

constexpr int kRedownloadLimit = 10'000;
// Rows read per call; one that is already in flight or already on disk uses up a place among the
// eight.
constexpr int kPrefetchBatch = 8;
constexpr qsizetype kPrefetchMaxInFlight = 3;

QCoro::Task<std::optional<QByteArray>> openWithVaultKey(crypto::SecretBytes masterKey, QString blobKey,
                                                        QByteArray sealed) {
    try {
        co_return co_await crypto::TesraCrypto::openBlob(masterKey, blobKey, sealed);
    } catch (const std::exception& e) {
        // A body too short to be an envelope is as useless as one that does not authenticate.
        qCWarning(lcBlobs) << "downloaded blob could not be opened:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace

// The empty path just probes for a bound server; ensureBlob relies on this answer when it
// dereferences apiUrl.
bool BlobUpkeep::canDownload() const { return m_ctx.vaultKeyHeld() && m_ctx.apiUrl(QString()).has_value(); }

QCoro::Task<bool> BlobUpkeep::ensureBlob(models::Tesra item) {
    if (!item.blobKey) co_return false;
    if (m_ctx.blobs.pathIfExists(item.blobKey)) co_return true;
    if (!canDownload()) co_return false;
    const QString key = *item.blobKey;
    if (!blobs::isSafeBlobKey(key)) {
        qCWarning(lcBlobs) << "refused to download a blob under an unsafe key";
        co_return false;
    }
    // Held to the end of the coroutine, through opening and writing, so a second caller gets false
    // until the file is in place.
    auto claim = m_ctx.downloads.claim(key);
    if (!claim) co_return false;

    const Lifetime::Watch alive = m_ctx.alive;
    const auto body =
        co_await m_ctx.downloads.get(*m_ctx.apiUrl(QStringLiteral("/blob/") + key), m_ctx.requestHeaders());
    // The account API aborts what is in flight when it goes, and resumes the download into a repository
    // that may be going too.
    co_await alive;
    // Asked again because the key may have been given up during the download; canDownload's answer
    // is from before it.
    if (!body || !m_ctx.masterKey()) co_return false;
    const BlobOpener open = m_ctx.open ? m_ctx.open : BlobOpener(openWithVaultKey);
    // The opener gets its own copy of the key, which wipes itself: the key never sits in a plain buffer.
    const auto plain = co_await open(*m_ctx.masterKey(), key, *body);
    co_await alive;
    if (!plain) co_return false;
    // The file comes before the record: a row marked local must have its blob in the folder.
    if (!m_ctx.blobs.write(key, *plain)) co_return false;
    if (store::TesraDb* db = m_ctx.store()) {
        try {
            db->markBlobLocal(item.uid);
        } catch (const std::exception& e) {
            // The file is there; the next call finds it without asking the store.
            qCWarning(lcBlobs) << "blob presence not recorded:" << e.what();
        }
    }
    m_ctx.blobs.unpackBundle(item);
    m_ctx.notify();
    co_return true;
}

// Gives none as well when another caller is downloading the blob at that moment: ensureBlob
// answers false without waiting for it.
QCoro::Task<std::optional<QByteArray>> BlobUpkeep::blobBytes(models::Tesra item) {
    if (!co_await ensureBlob(item)) co_return std::nullopt;
    const auto path = m_ctx.blobs.pathIfExists(item.blobKey);
    if (!path) co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError) throw std::runtime_error(file.errorString().toStdString());
    co_return bytes;
}

std::optional<QString> BlobUpkeep::attachmentPath(const models::Tesra& item, const QString& attachmentId) const {
    const auto path = m_ctx.blobs.attachmentFilePath(item.blobKey, attachmentId);
    if (!path) return std::nullopt;
    if (!QFileInfo::exists(*path)) m_ctx.blobs.unpackBundle(item);
    if (!QFileInfo::exists(*path)) return std::nullopt;
    return path;
}

std::optional<QString> BlobUpkeep::localImagePath(const models::Tesra& item) const {
    if (item.kind == models::Kind::photo) return m_ctx.blobs.pathIfExists(item.blobKey);
    if (item.kind == models::Kind::file && files::isDisplayableImageFile(item.filename, item.mime))
        return m_ctx.blobs.pathIfExists(item.blobKey);
    if (item.attachments.size() == 1) {
        const models::Attachment& only = item.attachments.first();
        if (files::isDisplayableImageFile(only.name, only.mime)) return attachmentPath(item, only.id);
    }
    return std::nullopt;
}

const QSet<QString>& BlobUpkeep::inFlight() const { return m_ctx.downloads.inFlight(); }

QCoro::Task<int> BlobUpkeep::redownloadBlobs() {
    if (!m_ctx.store() || !canDownload()) co_return 0;
    const Lifetime::Watch alive = m_ctx.alive;
    int fetched = 0;
    for (const store::BlobRow& row : m_ctx.store()->photosMissingBlob(kRedownloadLimit)) {
        // The row may have been deleted while an earlier download was awaited, hence a fresh read
        // and a skip.
        const auto item = m_ctx.store()->getByUid(row.uid);
        if (!item) continue;
        if (co_await ensureBlob(*item)) ++fetched;
        // The order matters: m_ctx may be read only while the watch is alive.
        if (!alive.alive() || !m_ctx.store()) co_return fetched;
    }
    co_return fetched;
}

QCoro::Task<qint64> BlobUpkeep::clearLocalBlobCache() {
    store::TesraDb* db = m_ctx.store();
    if (!db || !canDownload()) co_return 0;
    qint64 freed = 0;
    for (const store::BlobRow& row : db->allWithBlob()) {
        // Only blobs the server holds can be fetched again; everything else exists only here.
        if (!row.blobKey || !m_ctx.uploadedBlobs().contains(*row.blobKey)) continue;
        const auto size = m_ctx.blobs.dropMain(*row.blobKey);
        if (!size) continue;
        // A failed record does not stop the run: the file is already gone, so its bytes still
        // count.
        try {
            db->markBlobMissing(row.uid);
        } catch (const std::exception& e) {
            qCWarning(lcBlobs) << "blob absence not recorded:" << e.what();
        }
        freed += *size;
    }
    m_ctx.refresh();
    m_ctx.notify();
    prefetchPhotos();
    co_return freed;
}

void BlobUpkeep::prefetchPhotos() {
    store::TesraDb* db = m_ctx.store();
    if (!db || !m_ctx.vaultKeyHeld()) return;
    const QSet<QString>& inFlight = m_ctx.downloads.inFlight();
    for (const store::BlobRow& row : db->photosMissingBlob(kPrefetchBatch)) {
        // The comparison is a strict greater-than: at three running downloads a fourth still
        // starts, at four the loop ends.
        if (inFlight.size() > kPrefetchMaxInFlight) return;
        if (!row.blobKey) continue;
        // The store says missing but the file is here, so the row is corrected and nothing is
        // downloaded.
        if (m_ctx.blobs.pathIfExists(row.blobKey)) {
            db->markBlobLocal(row.uid);
            continue;
        }
        if (inFlight.contains(*row.blobKey)) continue;
        // Not awaited: a QCoro task starts at once and runs on after its Task object is dropped.
        // ensureBlob claims the key before its first suspension, so the inFlight set, held by
        // reference, has already grown when the next row is checked.
        if (const auto item = db->getByUid(row.uid)) ensureBlob(*item);
    }
}

// Call this after the item's own row is gone or names another key; otherwise that row counts as a
// user and the files stay.
void BlobUpkeep::deleteFilesIfUnused(const std::optional<QString>& key) const {
    store::TesraDb* db = m_ctx.store();
    if (!key || (db && blobs::blobKeyInUse(*db, *key))) return;
    m_ctx.blobs.deleteFiles(key);
}

} // namespace tesra::repo
