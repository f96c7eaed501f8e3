#pragma once

#include "crypto/secret_bytes.h"
#include "data/repo/tesra_repo.h"
#include "data/repo/worker/follow_up_runner.h"
#include "data/repo/worker/worker_search_index.h"
#include "data/sync/api/api_request.h"
#include "data/sync/pull/pull_walk.h"
#include "models/ai_record.h"
#include "util/coro/lifetime.h"
#include "util/json/json_value.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra
namespace tesra::crypto {
class SecureKeyStore;
}
namespace tesra::platform {
class BootTrace;
class ClipboardBridge;
} // namespace tesra::platform
namespace tesra::sync {
class ApiClient;
class SyncSocket;
} // namespace tesra::sync

namespace tesra::repo {

class ToolkitClipboard;

// The vault key could not be set up; the text is the sentence the connect screen shows.
class WorkerKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct WorkerRepoDeps {
    QString baseUrl;    // the account API as typed
    QString passphrase; // the vault passphrase, exactly as typed
    QString token;      // the device bearer token
    // The application support folder: the cache file lives here, outside the desktop data directory.
    QString supportDir;
    const Clock& clock;
    TimerSource& timers;
    sync::ApiClient& api;
    platform::ClipboardBridge* clipboard = nullptr;
    ToolkitClipboard* toolkit = nullptr;
    platform::BootTrace* trace = nullptr;
    // Where the two hint values go ("second_vault_notice_dismissed", "sync_nudge_snoozed_until"); nothing reads
    // them back. None: they stay in memory.
    crypto::SecureKeyStore* keyStore = nullptr;
};

// A repository that talks straight to the account API with a device token: the sealed items are opened with
// the vault key unwrapped from the account's key parameters, everything lives in memory and in one cache file
// ("tesra_cache.json"), and searches run over an index of its own in memory. The developer gallery connects one to try
// the picker on a live account. It has no periodic timer: a sync pass runs at load, on every socket nudge and after
// every local change.
class WorkerRepo : public TesraRepo {
    Q_OBJECT
public:
    static constexpr auto kCacheFile = "tesra_cache.json";
    static constexpr qint64 kNudgeNeverDue = qint64(1) << 62;
    static constexpr auto kNoAccount = "No account yet for this token. Create a key on desktop first.";
    static constexpr auto kOffline = "Offline. Connect once with a signal to set up.";
    static constexpr auto kWrongPassphrase = "Wrong passphrase for this account.";

    explicit WorkerRepo(WorkerRepoDeps deps, QObject* parent = nullptr);
    ~WorkerRepo() override;

    // The cache, the vault key and the opened items, then one sync pass. Fails with WorkerKeyError when the
    // key cannot be set up; a failed sync never fails the load.
    QCoro::Task<void> load();
    QCoro::Task<void> loadLocal();
    // Asks for a sync pass; answers once the pass that serves the request has finished. Never fails.
    QCoro::Task<void> syncDelta();
    // Stops the socket and any further pass, so a repository replaced by a newer one never writes the cache
    // file again. The object stays usable for reads.
    void close();
    [[nodiscard]] bool closed() const { return m_closed; }

    // The first 32 hex digits of SHA-256 over the base URL, a line feed and the token: ties the cache file to
    // one server and token.
    [[nodiscard]] static QString accountKeyFor(const QString& baseUrl, const QString& token);
    [[nodiscard]] QString accountKey() const { return accountKeyFor(m_deps.baseUrl, m_deps.token); }
    [[nodiscard]] QString cachePath() const;
    // Item, tombstone and AI cursors with the two queue lengths: equal stamps need no cache write.
    [[nodiscard]] QString cacheStamp() const;
    // Writes the cache file; one write at a time, and any number of requests during a write give one more.
    QCoro::Task<void> saveCache();
    [[nodiscard]] int cacheWrites() const { return m_cacheWrites; }

    // True for a JSON object body whose "error" is that code; false for anything else.
    [[nodiscard]] static bool isSessionRevokedBody(const QString& body);
    [[nodiscard]] static bool isEmailUnverifiedBody(const QString& body);

    [[nodiscard]] qint64 itemCursor() const { return m_itemCursor; }
    [[nodiscard]] qint64 tombstoneCursor() const { return m_tombCursor; }
    [[nodiscard]] qint64 aiCursor() const { return m_aiCursor; }
    [[nodiscard]] const QList<json::Object>& outbox() const { return m_outbox; }
    [[nodiscard]] const QStringList& blobOutbox() const { return m_blobOutbox; }
    [[nodiscard]] const std::optional<sync::PullWalk>& pullWalk() const { return m_walk; }
    [[nodiscard]] int revision() const { return m_revision; }
    [[nodiscard]] bool emailUnverified() const { return m_emailUnverified; }
    [[nodiscard]] bool accessRevoked() const { return m_accessRevoked; }
    [[nodiscard]] std::optional<models::AiRecord> aiRecord(const QString& uid) const;

    // ---- Reads: the search index, or the list filter until it is ready ----
    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                               models::SortMode sort) override;
    QCoro::Task<void> loadMore() override;
    [[nodiscard]] QList<Tesra> visible() const override { return m_index->visible(); }
    [[nodiscard]] int matchCount() const override { return m_index->matchCount(); }
    [[nodiscard]] bool hasMore() const override { return m_index->hasMore(); }
    [[nodiscard]] const WorkerSearchIndex& searchIndex() const { return *m_index; }
    [[nodiscard]] QList<Tesra> all() const override { return m_items; }
    [[nodiscard]] std::optional<Tesra> byUid(const QString& uid) const override;
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const override;
    [[nodiscard]] TagFrequencies tagFrequencies(bool vaultOnly = false) const override;

    // ---- Item changes ----
    QCoro::Task<void> updateMeta(Tesra item, models::TesraChanges edit) override;
    QCoro::Task<void> promote(Tesra item, bool keep) override;
    QCoro::Task<void> deleteItem(Tesra item) override;
    // Puts a deleted item back; with the bytes of its blob, those are kept in the blob folder and uploaded (or
    // queued for the next pass when the upload fails for now).
    QCoro::Task<void> restore(Tesra item, std::optional<QByteArray> blob) override;
    // A new note in the Vault, shown at once; its files travel as one bundle blob, then the note is pushed.
    // False without the vault key, for a blank note without files and for a bundle over the item limit.
    QCoro::Task<bool> createNote(QString content, QList<PickedFile> files, bool keep, std::optional<QString> title,
                                 QStringList userTags) override;
    QCoro::Task<void> addCustomTag(QString tag) override;
    QCoro::Task<int> deleteTag(QString tag, bool userTags) override;
    QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags) override;
    [[nodiscard]] qint64 maxItemBytes() const override { return 104'857'600; }
    // The first line of the trimmed text, cut to 100 characters and an ellipsis.
    [[nodiscard]] static QString previewLine(const QString& text);

    // ---- Blobs and share links ----
    QCoro::Task<bool> ensureBlob(Tesra item) override;
    QCoro::Task<std::optional<QByteArray>> blobBytes(Tesra item) override;
    QCoro::Task<std::optional<QByteArray>> snapshotBlob(Tesra item) override;
    [[nodiscard]] std::optional<QString> cachedBlobPath(const Tesra& item) const override;
    [[nodiscard]] std::optional<QString> attachmentPath(const Tesra& item, const QString& attachmentId) const override;
    [[nodiscard]] std::optional<QString> localImagePath(const Tesra& item) const override;
    QCoro::Task<account::ShareLink> createShare(Tesra item, bool oneView, qint64 lifetimeSecs) override;
    // The blob folder, created on first use; until something looked it up in this run, no path is known.
    QString ensureBlobDir();

    // ---- Fixed answers ----
    [[nodiscard]] sync::SyncState sync() const override { return m_syncState; }
    [[nodiscard]] sync::TesraSync tesraSync(const Tesra& item) const override;
    [[nodiscard]] bool canShare() const override { return !m_deps.token.isEmpty(); }
    [[nodiscard]] qint64 syncNudgeSnoozedUntil() const override { return m_nudgeSnoozedUntil; }
    QCoro::Task<void> snoozeSyncNudge(qint64 untilSecs) override;
    [[nodiscard]] bool secondVaultNoticeDismissed() const override { return m_secondVaultNoticeDismissed; }
    QCoro::Task<void> markSecondVaultNoticeDismissed() override;
    QCoro::Task<void> putOnClipboard(Tesra item) override;
    QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false) override;

private:
    QCoro::Task<void> loadCache();
    QCoro::Task<void> loadCacheOnce();
    QCoro::Task<void> ensureKey();
    QCoro::Task<void> decryptCache();
    QCoro::Task<void> saveCacheOnce();
    [[nodiscard]] json::Object cacheObject() const;

    QCoro::Task<void> syncOnce();
    void ensureSocket();
    QCoro::Task<void> flushOutbox();
    QCoro::Task<void> flushBlobOutbox();
    // Seals the bytes under the blob key and sends them; fails as the wire fails (BlobRejected when refused
    // for good).
    QCoro::Task<void> uploadBlob(QString blobKey, QByteArray bytes);
    void queueBlob(const QString& blobKey);
    // Keeps the item's blob bytes (and its attachment files) in the blob folder and uploads them; a failure
    // other than a final refusal queues the key for the next pass.
    QCoro::Task<void> keepAndUpload(Tesra item, QByteArray bytes);
    QCoro::Task<void> finishNote(Tesra item, std::optional<QByteArray> bundle);
    QCoro::Task<void> putHint(QString name, QString value);
    QCoro::Task<std::optional<QList<json::Object>>> fetchTombstones();
    [[nodiscard]] sync::ApiRequest tombstoneRequest() const;
    bool applyTombstones(const QList<json::Object>& tombstones);
    QCoro::Task<bool> absorbEnvelopes(QList<json::Object> envelopes);
    [[nodiscard]] bool wantsEnvelope(const json::Object& envelope) const;
    QCoro::Task<bool> pullAiRecords();
    QCoro::Task<bool> absorbAiEnvelopes(QList<json::Object> envelopes);
    [[nodiscard]] Tesra withAiRecord(const Tesra& item) const;
    void publish();
    void sortItems();
    void setQueueState();
    void trace(const QString& label) const;
    // The blob file of a key, and an attachment's file: none until the blob folder was looked up in this run,
    // and none for a key or id that is no safe file name.
    [[nodiscard]] std::optional<QString> blobFile(const std::optional<QString>& key) const;
    [[nodiscard]] std::optional<QString> attachmentFile(const std::optional<QString>& key, const QString& id) const;
    void unpackBundle(const Tesra& item) const;
    // Seals the item, keeps its envelope, queues its push (replacing what was queued for it), writes the
    // cache and flushes the outbox.
    QCoro::Task<void> push(Tesra item);
    void queueOperation(json::Object op);
    void replaceListed(const Tesra& item);
    bool forgetEnvelope(const QString& uid);
    static bool removeKeyed(QList<json::Object>& list, QHash<QString, qsizetype>& at, const QString& uid);

    [[nodiscard]] sync::ApiRequest request(const QByteArray& method, const QString& path,
                                           std::chrono::milliseconds deadline,
                                           const sync::QueryItems& query = {}) const;

    WorkerRepoDeps m_deps;
    std::optional<crypto::SecretBytes> m_masterKey;
    std::optional<json::Object> m_keyParams;
    QList<Tesra> m_items; // newest created first
    // Envelopes as received or sent, by uid in arrival order (the cache file keeps that order).
    QList<json::Object> m_envelopes;
    QHash<QString, qsizetype> m_envelopeAt;
    QList<json::Object> m_aiEnvelopes;
    QHash<QString, qsizetype> m_aiEnvelopeAt;
    QHash<QString, models::AiRecord> m_aiRecords;
    QList<json::Object> m_outbox;
    QStringList m_blobOutbox;
    QStringList m_customTags;
    std::optional<QString> m_blobDir;
    QSet<QString> m_downloads; // blob keys being fetched
    qint64 m_itemCursor = 0;
    qint64 m_tombCursor = 0;
    qint64 m_aiCursor = 0;
    std::optional<sync::PullWalk> m_walk;
    sync::SyncState m_syncState = sync::SyncState::offline();
    std::unique_ptr<sync::SyncSocket> m_socket;
    bool m_closed = false;
    bool m_firstSyncTraced = false;
    int m_revision = 0;
    bool m_emailUnverified = false;
    bool m_accessRevoked = false;
    qint64 m_nudgeSnoozedUntil = kNudgeNeverDue;
    bool m_secondVaultNoticeDismissed = true;
    int m_cacheWrites = 0;
    std::unique_ptr<WorkerSearchIndex> m_index;
    bool m_cacheReadStarted = false;
    FollowUpRunner m_cacheRead{[this] { return loadCacheOnce(); }};
    FollowUpRunner m_cacheSave{[this] { return saveCacheOnce(); }};
    FollowUpRunner m_syncPass{[this] { return syncOnce(); }};
    Lifetime m_lifetime;
};

} // namespace tesra::repo
