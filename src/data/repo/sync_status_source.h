#pragma once

#include "data/sync/sync_status.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>

namespace tesra::repo {

// How far the items reached the server, for the status line, the item badges and the sync issues sheet. A
// repository without sync answers what is true of it: everything synced, sync off, nothing blocked or
// uploading, and the actions change nothing.
class SyncStatusSource {
public:
    virtual ~SyncStatusSource() = default;

    [[nodiscard]] virtual sync::SyncState sync() const { return sync::SyncState::synced(); }
    [[nodiscard]] virtual sync::TesraSync tesraSync(const models::Tesra&) const { return sync::TesraSync::synced; }
    [[nodiscard]] virtual bool syncEnabled() const { return false; }
    [[nodiscard]] virtual bool syncBusy() const { return false; }
    [[nodiscard]] virtual std::optional<QDateTime> lastSyncedAt() const { return std::nullopt; }
    virtual QCoro::Task<void> syncNow();
    virtual void retrySync(const models::Tesra&) {}
    virtual void retryAllBlocked() {}
    [[nodiscard]] virtual QList<sync::BlockedItem> blockedItems() const { return {}; }
    [[nodiscard]] virtual std::optional<sync::SyncRejection> syncRejection(const models::Tesra&) const {
        return std::nullopt;
    }
    [[nodiscard]] virtual std::optional<double> uploadFraction(const models::Tesra&) const { return std::nullopt; }
    // The smallest fraction among running uploads.
    [[nodiscard]] virtual std::optional<double> uploadingFraction() const { return std::nullopt; }
};

} // namespace tesra::repo
