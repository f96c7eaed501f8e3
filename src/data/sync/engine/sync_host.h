#pragma once

#include <QString>

#include <optional>

namespace tesra::store {
class TesraDb;
}

namespace tesra::sync {

// What the sync engine needs of the repository that owns it, and nothing more: the store, the preference
// the AI-record seeding keeps, the request identity, and the ways to tell the screens and the caches that
// the engine changed something.
class SyncHost {
public:
    virtual ~SyncHost() = default;
    // None until the repository has opened its store.
    [[nodiscard]] virtual store::TesraDb* syncStore() = 0;
    // This install's device id and the application's version, for the request headers (each when known).
    [[nodiscard]] virtual std::optional<QString> syncDeviceId() const = 0;
    [[nodiscard]] virtual std::optional<QString> syncAppVersion() const = 0;
    // The screens read again; with `itemsChanged` the result window is refilled first.
    virtual void syncChanged(bool itemsChanged) = 0;
    // An item a tombstone removed: the repository drops what it keeps of it in memory.
    virtual void syncDeletedItem(const QString& uid) = 0;
    // Fetches a few photos whose blobs are not on this device.
    virtual void prefetchPhotos() = 0;
    // The one-time seeding of AI records: whether it ran, and marking (and saving) that it did.
    [[nodiscard]] virtual bool aiRecordsConverged() const = 0;
    virtual void markAiRecordsConverged() = 0;
};

} // namespace tesra::sync
