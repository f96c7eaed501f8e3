// Each answer reaches into the repository that owns this object: its store, identity, preferences and the
// collaborators that keep items in memory.
#include "data/repo/repo_hosts.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/demo/demo_seed.h"
#include "data/repo/enrich/enrichment.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "data/store/vectors/vector_store.h"
#include "data/sync/engine/sync_engine.h"
#include "platform/log/error_guard.h"

namespace tesra::repo {

// ---- AI settings and enrichment ----

void RepoHosts::savePrefs() { m_repo.m_settings.save(); }

void RepoHosts::notifyChanged() { m_repo.notifyListeners(); }

void RepoHosts::setEnrichmentRunning(bool on) {
    // Without an enrichment object the request is dropped, not remembered for later.
    if (!m_repo.m_enrichment) return;
    EnrichmentCycle* enrichment = &m_repo.m_enrichment->cycle();
    if (!on) {
        enrichment->stop();
        return;
    }
    enrichment->start();
    // Besides starting the cycle, one run is set off at once. Its task is not awaited here, so it
    // is handed to guarded under a name.
    platform::guarded(enrichment->runCycle(), QStringLiteral("enrichment"));
}

void RepoHosts::clearCopyContexts() {
    if (m_repo.m_db) m_repo.m_db->clearCopyContext();
}

bool RepoHosts::downloadingModels() const { return m_repo.modelsDownloading(); }

// Counts the index in memory, not the rows in the store.
bool RepoHosts::hasCachedVectors() const { return m_repo.m_vectorIndex.itemCount() > 0; }

// Vectors live in the store and in the memory index, and both must be emptied together. If the
// index were left alone, hasCachedVectors would go on answering true. The index is cleared even
// when no store is open.
void RepoHosts::clearAllVectors() {
    if (m_repo.m_db) store::VectorStore(*m_repo.m_db).clearVectors();
    m_repo.m_vectorIndex.clear();
    // The uids remembered by the analysis go too, so that none outlasts the vectors it was noted
    // beside.
    if (m_repo.m_enrichment) m_repo.m_enrichment->analysis().forgetNoVectorUids();
}

bool RepoHosts::voiceBusy() const { return m_repo.m_voiceBusy; }

void RepoHosts::refreshWindow() { m_repo.refreshWindow(); }

void RepoHosts::kickSync() { m_repo.kickSync(); }

QCoro::Task<bool> RepoHosts::ensureBlob(models::Tesra item) { return m_repo.ensureBlob(std::move(item)); }

bool RepoHosts::vaultKeyHeld() const { return m_repo.vaultKeyHeld(); }

std::optional<QString> RepoHosts::deviceId() const { return m_repo.m_accounts->deviceId(); }

std::optional<QUrl> RepoHosts::apiUrl(const QString& path) const { return m_repo.m_sync->apiUrl(path); }

QHash<QByteArray, QByteArray> RepoHosts::requestHeaders() const { return m_repo.m_sync->requestHeaders(); }

// ---- The sync engine ----

store::TesraDb* RepoHosts::syncStore() { return m_repo.m_db.get(); }

// Same source as deviceId and bindingDeviceId, so enrichment, sync and binding all work under one
// device id.
std::optional<QString> RepoHosts::syncDeviceId() const { return m_repo.m_accounts->deviceId(); }

std::optional<QString> RepoHosts::syncAppVersion() const { return m_repo.m_appVersion; }

// The window is refreshed before the listeners are told, so they don't redraw from the old one.
// They are told even when no item changed.
void RepoHosts::syncChanged(bool itemsChanged) {
    if (itemsChanged) m_repo.refreshWindow();
    m_repo.notifyListeners();
}

// Wraps the single uid in a list, so one deletion takes the same path as forgetDeletedItems.
void RepoHosts::syncDeletedItem(const QString& uid) { m_repo.forgetItems({uid}); }

void RepoHosts::prefetchPhotos() { m_repo.upkeep().prefetchPhotos(); }

bool RepoHosts::aiRecordsConverged() const { return m_repo.m_prefs.aiRecordsConverged; }

void RepoHosts::markAiRecordsConverged() {
    // Set before saving; in the reverse order the file would miss the flag until some later save.
    m_repo.m_prefs.aiRecordsConverged = true;
    savePrefs();
}

// ---- Binding an account ----

store::TesraDb* RepoHosts::bindingStore() { return m_repo.m_db.get(); }

QCoro::Task<void> RepoHosts::ensureBindingDeviceId() { return m_repo.m_accounts->ensureDeviceId(); }

std::optional<QString> RepoHosts::bindingDeviceId() const { return m_repo.m_accounts->deviceId(); }

std::optional<QString> RepoHosts::bindingAppVersion() const { return m_repo.m_appVersion; }

QString RepoHosts::bindingDeviceLabel() const { return m_repo.deviceLabel(); }

void RepoHosts::purgeDemoItems() { m_repo.demo().purge(); }

std::optional<QString> RepoHosts::syncedAccount() const { return m_repo.m_prefs.syncedAccount; }

bool RepoHosts::mergeOfferDismissed() const { return m_repo.m_prefs.mergeOfferDismissed; }

void RepoHosts::saveAccountState(std::optional<QString> syncedAccount, bool mergeOfferDismissed) {
    // Both fields change before the one save, so the file does not get a new account paired with
    // the old dismissal.
    m_repo.m_prefs.syncedAccount = std::move(syncedAccount);
    m_repo.m_prefs.mergeOfferDismissed = mergeOfferDismissed;
    savePrefs();
}

int RepoHosts::recountHeld() { return m_repo.refreshHeldCount(); }

// Overwrites the memory in place with a default-constructed one, while the capture pipeline itself
// stays as it is.
void RepoHosts::forgetCaptureMemory() { m_repo.capture().memory() = CaptureMemory{}; }

void RepoHosts::forgetDeletedItems(const QStringList& uids) { m_repo.forgetItems(uids); }

void RepoHosts::deleteBlobFiles(const QSet<QString>& keys) { m_repo.m_blobs.deleteFilesBulk(keys); }

// A binding change is announced exactly like a sync change, so an edit to syncChanged affects
// both.
void RepoHosts::bindingChanged(bool itemsChanged) { syncChanged(itemsChanged); }

} // namespace tesra::repo
