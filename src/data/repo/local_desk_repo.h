#pragma once

#include "data/account/devices/device_id_source.h"
#include "data/ai/ai_settings.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preference_settings.h"
#include "data/repo/accounts/account_services.h"
#include "data/repo/analysis_progress.h"
#include "data/repo/local_desk_repo_deps.h"
#include "data/repo/local_storage.h"
#include "data/repo/parts/preference_answers.h"
#include "data/repo/preference_store.h"
#include "data/repo/repo_hosts.h"
#include "data/repo/results/vector_index.h"
#include "data/repo/tesra_repo.h"
#include "util/coro/lifetime.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace tesra::crypto {
class SecureKeyStore;
}

namespace tesra::backup {
class BackupService;
}

namespace tesra::search {
class SearchTuning;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::sync {
class ApiClient;
class SyncAddress;
class SyncEngine;
} // namespace tesra::sync

namespace tesra::repo {

class BlobDownloads;
class BlobUpkeep;
class CapturePipeline;
class DemoSeed;
class EditorAnswers;
class EngineSyncStatus;
class Enrichment;
class HistoryRetention;
class HybridRanker;
class ItemEditor;
struct ItemParts;
class OutputParts;
class ResultWindow;
class SidecarEmbedder;
class StoreReaders;

// The desktop implementation of TesraRepo: owns the one store connection and the preference file, and tells
// the app shell about changes through `changed` and five function-valued hooks. It answers each narrow
// interface of TesraRepo from the part object that serves it, by composition: the screen preferences from
// `PreferenceAnswers` (over the preference file), the sync status from `EngineSyncStatus` (over the sync engine),
// the output from `OutputParts` and the edits from `EditorAnswers` (over the item editor); the result window and
// the blobs are its own. Each part can be built and tested alone. Its other interfaces (PreferenceStore,
// LocalStorage, AnalysisProgress) are what the settings window takes of it, so a window can be built over any
// repository that offers them.
class LocalDeskRepo : public TesraRepo, public PreferenceStore, public LocalStorage, public AnalysisProgress {
    Q_OBJECT
public:
    // Hooks the app shell installs when its application state starts; an unset hook is skipped.
    std::function<void()> onHotkeysChanged;
    std::function<void()> onTrayChanged;
    std::function<void()> onAppearanceChanged;
    std::function<void(int maxItemMb)> onTooLarge;
    std::function<void(const QList<models::Reminder>&)> onRemindersDue;
    // The full-text index was found damaged while the store was in use and has been rebuilt: searches find every
    // item again. Once at most for each opening of the store.
    std::function<void()> onSearchIndexRebuilt;

    static constexpr auto kLegacyItemFile = "tesras.json";
    static constexpr auto kPreviousAccount = "previous-account";

    explicit LocalDeskRepo(LocalDeskRepoDeps deps, QObject* parent = nullptr);
    ~LocalDeskRepo() override;

    // The start-up sequence; a store that cannot be opened fails it.
    QCoro::Task<void> load();

    // Paths in the data directory.
    [[nodiscard]] QString dataDirPath() const override { return m_deps.dataDir; }
    [[nodiscard]] QString pathOf(const QString& name) const override { return m_deps.dataDir + u'/' + name; }

    [[nodiscard]] store::TesraDb* db() const { return m_db.get(); }
    [[nodiscard]] const prefs::Preferences& prefs() const override { return m_prefs; }
    [[nodiscard]] prefs::PreferenceSettings& settings() override { return m_settings; }
    [[nodiscard]] search::SearchTuning& tuning() const { return *m_tuning; }
    [[nodiscard]] std::optional<QString> appVersion() const { return m_appVersion; }
    // Sealed backups, restores, vault exports and imports, and their state for the settings window.
    [[nodiscard]] backup::BackupService& backups() const { return *m_backups; }
    [[nodiscard]] QString deviceLabel() const;

    // True without a store or when it holds no item besides those held from a previous account.
    [[nodiscard]] bool isEmpty() const;
    // AI settings, models and tag vectors; its setters change the AI preferences.
    [[nodiscard]] ai::AiSettings& ai() { return *m_ai; }
    // Dictation is recording or transcribing: enrichment waits meanwhile.
    void setVoiceBusy(bool busy) { m_voiceBusy = busy; }
    [[nodiscard]] QSet<QString> analyzingUids() const override;
    [[nodiscard]] QSet<QString> provisionalTags() const override;
    [[nodiscard]] const VectorIndex& vectorIndex() const { return m_vectorIndex; }
    // AnalysisProgress.
    [[nodiscard]] int vectorBacklog() const override;
    [[nodiscard]] int enrichBacklog() const override;
    [[nodiscard]] bool modelsDownloading() const override;
    void clearPersonalMemory() override;
    // Sample items for someone exploring without an account.
    [[nodiscard]] DemoSeed& demo() const { return *m_demo; }
    int refreshHeldCount();
    [[nodiscard]] int heldCount() const override { return m_heldCount; }

    // The sync engine, and what the writers need of it (local_desk_repo_sync.cpp).
    [[nodiscard]] sync::SyncEngine& syncEngine() const { return *m_sync; }
    // Where the engine sends, for the settings.
    [[nodiscard]] sync::SyncAddress& syncAddress() const;
    [[nodiscard]] bool vaultKeyHeld() const;
    // Starts flushing queued sync work without waiting; nothing while no vault is bound.
    void kickSync();

    // Sign-in, this install's device id, the binding (restore, connect, disconnect), the account actions and the
    // device-list and onboarding clients (local_desk_repo_account.cpp).
    [[nodiscard]] AccountServices& accounts() const { return *m_accounts; }
    [[nodiscard]] bool canShare() const override;
    QCoro::Task<account::ShareLink> createShare(Tesra item, bool oneView, qint64 lifetimeSecs) override;

    // The collaborators, for what lies beyond the TesraRepo interface: capturing (the clipboard, hotkeys,
    // voice), keeping the last item, blob upkeep, the result window's app context, the paste-stack hotkeys.
    [[nodiscard]] CapturePipeline& capture() const { return *m_capture; }
    [[nodiscard]] ItemEditor& editor() const { return *m_editor; }
    [[nodiscard]] BlobUpkeep& upkeep() const override { return *m_upkeep; }
    [[nodiscard]] ResultWindow& results() const { return *m_results; }
    [[nodiscard]] OutputParts& output() const { return *m_output; }

    // ---- Blobs and retention (local_desk_repo_blobs.cpp, local_desk_repo_retention.cpp) ----
    [[nodiscard]] const blobs::BlobFolder& blobs() const override { return m_blobs; }
    [[nodiscard]] qint64 dbBytes() const override;
    [[nodiscard]] int historyCount() const override;
    QCoro::Task<int> clearHistory() override;
    void enforceRetention();

    // TesraRepo: blobs.
    QCoro::Task<bool> ensureBlob(Tesra item) override;
    QCoro::Task<std::optional<QByteArray>> blobBytes(Tesra item) override;
    QCoro::Task<std::optional<QByteArray>> snapshotBlob(Tesra item) override;
    [[nodiscard]] std::optional<QString> cachedBlobPath(const Tesra& item) const override;
    [[nodiscard]] std::optional<QString> attachmentPath(const Tesra& item, const QString& attachmentId) const override;
    [[nodiscard]] std::optional<QString> localImagePath(const Tesra& item) const override;

    // Reads of the store (local_desk_repo_edit.cpp).
    [[nodiscard]] QList<Tesra> all() const override;
    [[nodiscard]] int itemCountUpTo(int cap) const override;
    [[nodiscard]] std::optional<Tesra> byUid(const QString& uid) const override;
    QCoro::Task<std::optional<QString>> textOf(Tesra item) override;
    // The item with its whole text: the stored one when the given content may be a listed beginning
    // (Tesra::contentMayBeCut), else the item as given.
    [[nodiscard]] Tesra whole(Tesra item) const;
    [[nodiscard]] std::optional<Tesra> nthMostRecent(int n) const;

    // TesraRepo: result window (the results collaborator).
    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                               models::SortMode sort) override;
    QCoro::Task<void> loadMore() override;
    [[nodiscard]] QList<Tesra> visible() const override;
    [[nodiscard]] int matchCount() const override;
    [[nodiscard]] bool hasMore() const override;

    // TesraRepo: the server's summary while one is held, else one computed from the store; the items held from a
    // previous account while the offer to merge them stands.
    [[nodiscard]] std::optional<sync::AccountInfo> account() const override;
    [[nodiscard]] int mergeOfferCount() const override;

    // TesraRepo: the narrow interfaces, each answered by its part.
    // ScreenPreferences, from the preference file.
    [[nodiscard]] qint64 maxItemBytes() const override;
    [[nodiscard]] std::optional<QString> saveDir() const override;
    [[nodiscard]] bool reminders() const override;
    [[nodiscard]] bool pasteStackOn() const override;
    [[nodiscard]] bool promotionSound() const override;
    [[nodiscard]] bool multiCombine() const override;
    [[nodiscard]] QString keepHotkeyLabel() const override;
    [[nodiscard]] bool coachMarksSeen() const override;
    QCoro::Task<void> markCoachMarksSeen() override;
    [[nodiscard]] bool keepHintShown() const override;
    QCoro::Task<void> markKeepHintShown() override;
    [[nodiscard]] bool secondVaultNoticeDismissed() const override;
    QCoro::Task<void> markSecondVaultNoticeDismissed() override;
    [[nodiscard]] bool addPhoneNudgeShown() const override;
    QCoro::Task<void> markAddPhoneNudgeShown() override;
    [[nodiscard]] qint64 syncNudgeSnoozedUntil() const override;
    QCoro::Task<void> snoozeSyncNudge(qint64 untilSecs) override;

    // SyncStatusSource, from the sync engine.
    [[nodiscard]] sync::SyncState sync() const override;
    [[nodiscard]] sync::TesraSync tesraSync(const Tesra& item) const override;
    [[nodiscard]] bool syncEnabled() const override;
    [[nodiscard]] bool syncBusy() const override;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override;
    QCoro::Task<void> syncNow() override;
    void retrySync(const Tesra& item) override;
    void retryAllBlocked() override;
    [[nodiscard]] QList<sync::BlockedItem> blockedItems() const override;
    [[nodiscard]] std::optional<sync::SyncRejection> syncRejection(const Tesra& item) const override;
    [[nodiscard]] std::optional<double> uploadFraction(const Tesra& item) const override;
    [[nodiscard]] std::optional<double> uploadingFraction() const override;

    // ItemOutput, from the output parts.
    QCoro::Task<void> putOnClipboard(Tesra item) override;
    QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false) override;
    [[nodiscard]] QList<Tesra> pasteStack() const override;
    void pushStackAll(const QList<Tesra>& items) override;
    void removeFromStack(const QString& uid) override;
    void clearStack() override;
    void reverseStack() override;
    std::optional<qint64> addReminder(const QString& uid, qint64 remindAtMs) override;
    void clearReminder(qint64 id) override;
    [[nodiscard]] QList<models::Reminder> remindersFor(const QString& uid) const override;

    // ItemEditing, from the item editor; provisional tags and the items being analysed come from enrichment.
    QCoro::Task<void> updateMeta(Tesra item, models::TesraChanges edit) override;
    QCoro::Task<void> promote(Tesra item, bool keep) override;
    QCoro::Task<void> deleteItem(Tesra item) override;
    QCoro::Task<void> restore(Tesra item, std::optional<QByteArray> blob) override;
    QCoro::Task<bool> createNote(QString content, QList<PickedFile> files, bool keep, std::optional<QString> title,
                                 QStringList userTags) override;
    QCoro::Task<models::AttachmentEditResult> updateAttachments(Tesra item, QList<PickedFile> added,
                                                                QSet<QString> removeIds) override;
    QCoro::Task<void> addCustomTag(QString tag) override;
    QCoro::Task<int> deleteTag(QString tag, bool userTags) override;
    QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags) override;
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const override;
    [[nodiscard]] TagFrequencies tagFrequencies(bool vaultOnly = false) const override;

private:
    // What the AI settings, enrichment, the sync engine and the binding need of the repository.
    friend class RepoHosts;

    // Refills the result window from the store.
    void refreshWindow();
    // The capture pipeline and item editing, over the same item parts (each decides what follows it), and the
    // demo seed, which captures through the pipeline.
    void createWriters();
    void createCapture(const ItemParts& parts);
    void createEditor(const ItemParts& parts);
    // The downloads and blob upkeep, once the account API client exists.
    void createBlobUpkeep();

    // Deleting: rows first, then only the blob files no remaining item uses.
    void deleteBlobFilesIfUnused(const std::optional<QString>& key);
    void forgetItems(const QStringList& uids);
    [[nodiscard]] bool queueFlag() const { return vaultKeyHeld(); }

    // The account side's first phase, before the engine.
    void createAccounts();
    // Builds the enrichment collaborators once the store is open.
    void createEnrichment();
    // The result window over the store readers and the ranker; then what leaves the repository (the output parts).
    void createResults();
    void createOutput();
    void createBackups();

    void migrateLegacyJson();
    void migrateLegacyHoldback();
    void scheduleDelayedWork();

    LocalDeskRepoDeps m_deps;
    prefs::Preferences m_prefs;
    prefs::PreferenceSettings m_settings;
    // Reads the two above through this repository's PreferenceStore.
    PreferenceAnswers m_preferenceAnswers{*this};
    // Before the parts that hold it.
    RepoHosts m_hosts{*this};
    qint64 m_legacyMergeOfferCount = 0;
    std::unique_ptr<search::SearchTuning> m_tuning;
    std::unique_ptr<store::TesraDb> m_db;
    std::optional<QString> m_appVersion;
    blobs::BlobFolder m_blobs;
    std::unique_ptr<QNetworkAccessManager> m_ownNetwork;
    std::unique_ptr<sync::ApiClient> m_api;
    std::unique_ptr<crypto::SecureKeyStore> m_ownKeyStore;
    std::unique_ptr<BlobDownloads> m_downloads;
    // Before the engine, which holds its token refresh.
    std::unique_ptr<AccountServices> m_accounts;
    // After the store, the blob folder and the network it uses, so it is destroyed before them.
    std::unique_ptr<sync::SyncEngine> m_sync;
    std::unique_ptr<EngineSyncStatus> m_syncStatus;
    // After the engine: the binding and the account actions, which drive it, go before it.
    AccountServices::Attachment m_accountsAttached;
    int m_heldCount = 0;
    // Every stored vector, in memory, for ranking.
    VectorIndex m_vectorIndex;
    bool m_voiceBusy = false;
    // Ended first in the destructor: coroutines waiting on the host, a download or the blob opener never
    // resume into a repository that is going.
    Lifetime m_lifetime;
    // The collaborators come last: they hold references to the store, the blob folder and the network above,
    // so they are destroyed before those.
    std::unique_ptr<ai::AiSettings> m_ai;
    std::unique_ptr<Enrichment> m_enrichment;
    std::unique_ptr<SidecarEmbedder> m_embedder;
    std::unique_ptr<StoreReaders> m_readers;
    std::unique_ptr<HybridRanker> m_ranker;
    std::unique_ptr<ResultWindow> m_results;
    std::unique_ptr<HistoryRetention> m_retention;
    std::unique_ptr<CapturePipeline> m_capture;
    std::unique_ptr<ItemEditor> m_editor;
    std::unique_ptr<EditorAnswers> m_edits;
    std::unique_ptr<BlobUpkeep> m_upkeep;
    std::unique_ptr<OutputParts> m_output;
    std::unique_ptr<DemoSeed> m_demo;
    std::unique_ptr<backup::BackupService> m_backups;
};

} // namespace tesra::repo
