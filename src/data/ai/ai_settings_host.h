#pragma once

namespace tesra::ai {

// What the AI settings need from the repository that owns them and their preferences.
class AiSettingsHost {
public:
    virtual ~AiSettingsHost() = default;
    // Rewrites the whole preference file.
    virtual void savePrefs() = 0;
    // Tells the screens to rebuild from the getters.
    virtual void notifyChanged() = 0;
    // On: start the enrichment timer and run one cycle at once. Off: cancel the timer.
    virtual void setEnrichmentRunning(bool on) = 0;
    // Deletes every stored copy context.
    virtual void clearCopyContexts() = 0;
    // A model download started by the enrichment cycle is running.
    [[nodiscard]] virtual bool downloadingModels() const = 0;
    // The in-memory vector cache holds any vector.
    [[nodiscard]] virtual bool hasCachedVectors() const = 0;
    // Deletes all stored vectors, empties the vector cache and forgets the uids that gave no vector, so the
    // backfill embeds every item again.
    virtual void clearAllVectors() = 0;
};

} // namespace tesra::ai
