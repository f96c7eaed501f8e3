/*
 * Declares a thin adapter that lets screens ask for sync state and request syncs without depending
 * on the engine's type.
 */
#pragma once

#include "data/repo/sync_status_source.h"

namespace tesra::sync {
// A forward declaration is enough because only a reference is stored; the engine's header is
// needed just where its methods are called.
class SyncEngine;
}

namespace tesra::repo {

// The screens' sync status answered from the sync engine: the desktop repository's part for SyncStatusSource.
class EngineSyncStatus final : public SyncStatusSource {
public:
    explicit EngineSyncStatus(sync::SyncEngine& engine) : m_engine(engine) {}

    [[nodiscard]] sync::SyncState sync() const override;
    [[nodiscard]] sync::TesraSync tesraSync(const models::Tesra& item) const override;
    [[nodiscard]] bool syncEnabled() const override;
    [[nodiscard]] bool syncBusy() const override;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override;
    QCoro::Task<void> syncNow() override;
    void retrySync(const models::Tesra& item) override;
    void retryAllBlocked() override;
    [[nodiscard]] QList<sync::BlockedItem> blockedItems() const override;
    [[nodiscard]] std::optional<sync::SyncRejection> syncRejection(const models::Tesra& item) const override;
    [[nodiscard]] std::optional<double> uploadFraction(const models::Tesra& item) const override;
    [[nodiscard]] std::optional<double> uploadingFraction() const override;

private:
    // Not owned, so the engine must outlive this object. It is a reference, so it can be neither
    // null nor pointed at another engine later.
    sync::SyncEngine& m_engine;
};

} // namespace tesra::repo
