#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tesra::store {

// What the outbox sends: "push" sends the item's current state, "delete" a deletion.
inline constexpr QStringView kOpPush = u"push";
inline constexpr QStringView kOpDelete = u"delete";

// How many queued operations TesraDb::pendingOps reads at once, oldest first: the outbox's batch, which it asks for
// again once a whole batch was handled.
inline constexpr int kPendingBatch = 100;

// The marker under which holdOldest holds rows (account ids mark the other held rows).
inline constexpr QStringView kPreviousAccount = u"previous-account";

struct PendingOp {
    QString op;
    qint64 queuedAt = 0;
    QString uid;
    // Raised each time the operation is queued again: queued_at alone is a second, and an edit made in the
    // second its push went out keeps it.
    qint64 version = 0;
    friend bool operator==(const PendingOp&, const PendingOp&) = default;
};

// The latest final refusal of one uid.
struct Rejection {
    QString op;
    qint64 rejectedAt = 0;
    int status = 0; // HTTP status
    friend bool operator==(const Rejection&, const Rejection&) = default;
};

struct RejectionEntry {
    QString op;
    qint64 rejectedAt = 0;
    int status = 0;
    QString uid;
    friend bool operator==(const RejectionEntry&, const RejectionEntry&) = default;
};

struct BlobRow {
    std::optional<QString> blobKey;
    QString uid;
    friend bool operator==(const BlobRow&, const BlobRow&) = default;
};

// What clearing the unkept history removed: blob keys no remaining row uses, and the uids deleted.
struct ClearedHistory {
    QSet<QString> orphanBlobKeys;
    QStringList uids;
};

// An item's sync state as syncStateFor reports it.
enum class SyncStateCode { clean = 0, pending = 1, rejected = 2 };

struct LocalAggregate {
    qint64 bytes = 0;
    qint64 kept = 0;
    friend bool operator==(const LocalAggregate&, const LocalAggregate&) = default;
};

} // namespace tesra::store
