#pragma once

#include "data/account/binding/binding_host.h"
#include "data/ai/ai_settings_host.h"
#include "data/repo/enrich/ai_account.h"
#include "data/repo/enrich/enrichment_host.h"
#include "data/sync/engine/sync_host.h"

namespace tesra::repo {

class LocalDeskRepo;

// What the AI settings, enrichment, the sync engine and the account binding need of the desktop repository,
// answered by one object the repository owns: the repository's own members stay those the app and the
// screens use, and each of these parts sees only its narrow interface.
class RepoHosts final : public ai::AiSettingsHost,
                        public EnrichmentHost,
                        public AiAccount,
                        public sync::SyncHost,
                        public account::BindingHost {
public:
    explicit RepoHosts(LocalDeskRepo& repo) : m_repo(repo) {}

    // AI settings and enrichment.
    void savePrefs() override;
    void notifyChanged() override;
    void setEnrichmentRunning(bool on) override;
    void clearCopyContexts() override;
    [[nodiscard]] bool downloadingModels() const override;
    [[nodiscard]] bool hasCachedVectors() const override;
    void clearAllVectors() override;
    [[nodiscard]] bool voiceBusy() const override;
    void refreshWindow() override;
    void kickSync() override;
    [[nodiscard]] QCoro::Task<bool> ensureBlob(models::Tesra item) override;
    [[nodiscard]] bool vaultKeyHeld() const override;
    [[nodiscard]] std::optional<QString> deviceId() const override;
    [[nodiscard]] std::optional<QUrl> apiUrl(const QString& path) const override;
    [[nodiscard]] QHash<QByteArray, QByteArray> requestHeaders() const override;

    // The sync engine.
    [[nodiscard]] store::TesraDb* syncStore() override;
    [[nodiscard]] std::optional<QString> syncDeviceId() const override;
    [[nodiscard]] std::optional<QString> syncAppVersion() const override;
    void syncChanged(bool itemsChanged) override;
    void syncDeletedItem(const QString& uid) override;
    void prefetchPhotos() override;
    [[nodiscard]] bool aiRecordsConverged() const override;
    void markAiRecordsConverged() override;

    // Binding an account.
    [[nodiscard]] store::TesraDb* bindingStore() override;
    [[nodiscard]] QCoro::Task<void> ensureBindingDeviceId() override;
    [[nodiscard]] std::optional<QString> bindingDeviceId() const override;
    [[nodiscard]] std::optional<QString> bindingAppVersion() const override;
    [[nodiscard]] QString bindingDeviceLabel() const override;
    void purgeDemoItems() override;
    [[nodiscard]] std::optional<QString> syncedAccount() const override;
    [[nodiscard]] bool mergeOfferDismissed() const override;
    void saveAccountState(std::optional<QString> syncedAccount, bool mergeOfferDismissed) override;
    int recountHeld() override;
    void forgetCaptureMemory() override;
    void forgetDeletedItems(const QStringList& uids) override;
    void deleteBlobFiles(const QSet<QString>& keys) override;
    void bindingChanged(bool itemsChanged) override;

private:
    LocalDeskRepo& m_repo;
};

} // namespace tesra::repo
