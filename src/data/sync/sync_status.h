#pragma once

#include "models/tesra.h"

#include <QString>

#include <stdexcept>

namespace tesra::repo {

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

// The account summary of the settings window.
struct AccountInfo {
    qint64 storageUsed = 0;
    qint64 vaultCount = 0;
    qint64 historyCount = 0;
    friend bool operator==(const AccountInfo&, const AccountInfo&) = default;
};

struct SyncRejection {
    qint64 rejectedAt = 0; // epoch seconds
    int status = 0;        // HTTP status of the final rejection
};

struct BlockedItem {
    qint64 rejectedAt = 0;
    models::Tesra tesra;
    int status = 0;
};

// A created share link: the key travels in the fragment, never to the server.
struct ShareLink {
    QString url;
    qint64 expiresAt = 0;
    bool oneView = false;
};

// A share-link failure; what() is the sentence the share dialog shows.
class ShareException : public std::runtime_error {
public:
    explicit ShareException(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}
};

} // namespace tesra::repo
