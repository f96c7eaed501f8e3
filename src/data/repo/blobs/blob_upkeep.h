#pragma once

#include "crypto/secret_bytes.h"
#include "models/tesra.h"
#include "util/coro/lifetime.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <functional>
#include <optional>

namespace tesra::store {
class TesraDb;
}

namespace tesra::blobs {
class BlobFolder;
}

namespace tesra::repo {

class BlobDownloads;

// Opens a downloaded blob under the vault master key and the blob key; none when it does not authenticate.
using BlobOpener = std::function<QCoro::Task<std::optional<QByteArray>>(crypto::SecretBytes masterKey, QString blobKey,
                                                                        QByteArray sealed)>;

// What blob upkeep needs of the repository: the store (none before it opened), the blob folder, the downloads,
// what the sync engine knows (whether a vault is bound, its server, its key, the blobs it uploaded) and the
// change notifier.
struct BlobUpkeepContext {
    std::function<store::TesraDb*()> store;
    const blobs::BlobFolder& blobs;
    BlobDownloads& downloads;
    // The vault key is held (sync is on).
    std::function<bool()> vaultKeyHeld;
    // The account API's URL of `path`; none while no server is bound.
    std::function<std::optional<QUrl>(const QString& path)> apiUrl;
    std::function<QHash<QByteArray, QByteArray>()> requestHeaders;
    // The vault master key while one is held.
    std::function<const crypto::SecretBytes*()> masterKey;
    // Keys of the blobs the server holds.
    std::function<const QSet<QString>&()> uploadedBlobs;
    // Unset: the vault's own blob envelopes.
    BlobOpener open;
    // Refills the result window from the store.
    std::function<void()> refresh;
    std::function<void()> notify;
    // Expires when the repository starts going, before its collaborators go: nothing resumes into either.
    Lifetime::Watch alive;
};

// Blob upkeep: the local copies of the blobs of images, files and attachment bundles are found, downloaded from
// the vault's server and opened, unpacked, dropped to free space, fetched again, and deleted once no item names
// them.
class BlobUpkeep {
public:
    explicit BlobUpkeep(BlobUpkeepContext context) : m_ctx(std::move(context)) {}

    // The item's blob file exists, or was downloaded and opened now; false without a blob or a bound vault.
    QCoro::Task<bool> ensureBlob(models::Tesra item);
    // The blob's bytes, downloaded first when missing; a file that cannot be read throws.
    QCoro::Task<std::optional<QByteArray>> blobBytes(models::Tesra item);
    [[nodiscard]] std::optional<QString> attachmentPath(const models::Tesra& item, const QString& attachmentId) const;
    [[nodiscard]] std::optional<QString> localImagePath(const models::Tesra& item) const;
    // Blob keys being downloaded right now.
    [[nodiscard]] const QSet<QString>& inFlight() const;
    // Downloads the photos whose blobs are not on this device, one by one; how many arrived.
    QCoro::Task<int> redownloadBlobs();
    // Drops the local copies the server holds; the bytes freed.
    QCoro::Task<qint64> clearLocalBlobCache();
    // Fetches a few photos whose blobs are not on this device, with at most four downloads at once.
    void prefetchPhotos();
    // Deletes the key's files when no stored item names it any more.
    void deleteFilesIfUnused(const std::optional<QString>& key) const;

private:
    [[nodiscard]] bool canDownload() const;

    BlobUpkeepContext m_ctx;
};

} // namespace tesra::repo
