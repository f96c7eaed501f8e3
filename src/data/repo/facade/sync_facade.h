#pragma once

#include "data/repo/facade/preference_facade.h"

namespace tesra::sync {
class SyncEngine;
}

namespace tesra::repo {

// The layer of the desktop repository over its preferences: the screens' sync status answered from the sync
// engine.
class SyncFacade : public PreferenceFacade {
public:
    using PreferenceFacade::PreferenceFacade;

    // The sync engine: the binding entries (restore, bind, disconnect) are its only way in. Every store
    // write queues a push exactly while the vault key is held, and history ages out only while it is not.
    [[nodiscard]] virtual sync::SyncEngine& syncEngine() const = 0;

    [[nodiscard]] SyncState sync() const override;
    [[nodiscard]] TesraSync tesraSync(const Tesra& item) const override;
    [[nodiscard]] bool syncEnabled() const override;
    [[nodiscard]] bool syncBusy() const override;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override;
    QCoro::Task<void> syncNow() override;
    void retrySync(const Tesra& item) override;
    void retryAllBlocked() override;
    [[nodiscard]] QList<BlockedItem> blockedItems() const override;
    [[nodiscard]] std::optional<SyncRejection> syncRejection(const Tesra& item) const override;
    [[nodiscard]] std::optional<double> uploadFraction(const Tesra& item) const override;
    [[nodiscard]] std::optional<double> uploadingFraction() const override;
};

} // namespace tesra::repo
