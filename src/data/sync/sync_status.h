#pragma once

#include "models/tesra.h"

namespace tesra::sync {

// The overall sync status a screen branches on.
enum class SyncKind { synced, pending, offline, quotaFull };

struct SyncState {
    SyncKind kind = SyncKind::synced;
    int count = 0; // queued operations for pending, finally rejected items for quotaFull

    static constexpr SyncState synced() { return {SyncKind::synced, 0}; }
    static constexpr SyncState offline() { return {SyncKind::offline, 0}; }
    friend bool operator==(const SyncState&, const SyncState&) = default;
};

// One item's sync status.
enum class TesraSync { syncing, synced, blocked };

struct SyncRejection {
    qint64 rejectedAt = 0; // epoch seconds
    int status = 0;        // HTTP status of the final rejection
};

struct BlockedItem {
    qint64 rejectedAt = 0;
    models::Tesra tesra;
    int status = 0;
};

} // namespace tesra::sync
