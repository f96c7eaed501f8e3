#pragma once

#include "data/repo/enrich/enrichment_deps.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/vectors/vector_store.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>

namespace tesra {
class TimerHandle;
}

namespace tesra::ai {
class KestleSidecar;
}

namespace tesra::repo {

class AiWorkClaims;
class ItemAnalysis;

// The background engine of enrichment: every 6 s a cycle downloads missing models (with back-off), claims the
// newest due items at the account API, has them analysed, gives unfinished claims back, kicks sync for new AI
// records, embeds items that lack vectors and keeps the counters the settings show.
class EnrichmentCycle {
public:
    static constexpr std::chrono::seconds kInterval{6};
    // Photos are read again from this many leading bytes, which hold their EXIF block.
    static constexpr qint64 kExifReadBytes = 131'072;

    EnrichmentCycle(const EnrichmentDeps& deps, ItemAnalysis& analysis, AiWorkClaims& claims);
    ~EnrichmentCycle();
    EnrichmentCycle(const EnrichmentCycle&) = delete;
    EnrichmentCycle& operator=(const EnrichmentCycle&) = delete;

    // Replaces the timer with a new 6 s one whose ticks run cycles.
    void start();
    void stop();
    [[nodiscard]] bool running() const;

    // One cycle. Does nothing while dictation runs, another cycle runs, enrichment is off or there is no
    // sidecar. Errors pass on after the cycle gave its claims back and emptied analyzingUids.
    [[nodiscard]] QCoro::Task<void> runCycle();
    // Once per install: photos analysed before their EXIF orientation was honoured are analysed again.
    void rescanRotatedPhotos();

    // The items of the running cycle that are not finished yet.
    [[nodiscard]] const QSet<QString>& analyzingUids() const { return m_analyzingUids; }
    // Items due at the last cycle ("tagging N items…").
    [[nodiscard]] int enrichBacklog() const { return m_enrichBacklog; }
    // Items that still lack vectors ("updating search for N items…").
    [[nodiscard]] int vectorBacklog() const { return m_vectorBacklog; }
    // A model download started by a cycle is running.
    [[nodiscard]] bool downloadingModels() const { return m_downloadingModels; }
    // The wait before the next model check after `failures` failed downloads in a row: 1, 2, 4, ... 60 minutes.
    [[nodiscard]] static std::chrono::minutes modelCheckDelay(int failures);

private:
    [[nodiscard]] QCoro::Task<void> cycle(ai::KestleSidecar& sidecar);
    [[nodiscard]] QCoro::Task<void> checkModels(ai::KestleSidecar& sidecar);
    [[nodiscard]] QCoro::Task<void> downloadModels(); // not awaited: it may take minutes
    [[nodiscard]] bool wantsModels(const ai::KestleSidecar& sidecar) const;
    void finish();

    EnrichmentDeps m_d;
    ItemAnalysis& m_analysis;
    AiWorkClaims& m_claims;
    store::EnrichmentLevels m_levels;
    store::VectorStore m_vectorStore;
    std::unique_ptr<TimerHandle> m_timer;

    bool m_busy = false;
    bool m_downloadingModels = false;
    qint64 m_nextModelCheckAtMs = 0;
    int m_modelDownloadFailures = 0;
    int m_enrichBacklog = 0;
    int m_vectorBacklog = 0;
    QSet<QString> m_analyzingUids;
    QSet<QString> m_claimed; // claims of the running cycle not yet used
};

} // namespace tesra::repo
