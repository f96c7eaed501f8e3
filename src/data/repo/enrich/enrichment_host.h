#pragma once

#include "models/tesra.h"

#include <QCoroTask>

namespace tesra::repo {

// What the enrichment collaborators need from the repository that owns them, beyond the store and the
// sidecar. The names match those the repository already uses for its AI settings, so one member answers both.
class EnrichmentHost {
public:
    virtual ~EnrichmentHost() = default;
    // Dictation is recording or transcribing: a cycle that begins now does nothing.
    [[nodiscard]] virtual bool voiceBusy() const = 0;
    // Tells the screens to rebuild from the getters.
    virtual void notifyChanged() = 0;
    // Refills the result window from the store.
    virtual void refreshWindow() = 0;
    // Starts flushing queued sync work without waiting.
    virtual void kickSync() = 0;
    // Rewrites the whole preference file.
    virtual void savePrefs() = 0;
    // Makes the item's blob local, downloading it when it has to; false when it cannot.
    [[nodiscard]] virtual QCoro::Task<bool> ensureBlob(models::Tesra item) = 0;
};

} // namespace tesra::repo
