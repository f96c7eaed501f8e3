#pragma once

namespace tesra::repo {

// How far a repository that analyses its items has got, for the search and AI settings: the items still
// waiting for analysis and for search vectors, whether models are downloading, and forgetting what personal
// ranking learned.
class AnalysisProgress {
public:
    virtual ~AnalysisProgress() = default;

    // Items still waiting for analysis, as the last enrichment cycle counted them.
    [[nodiscard]] virtual int enrichBacklog() const = 0;
    // Items that still need search vectors, as the last enrichment cycle counted them; 0 without vectors.
    [[nodiscard]] virtual int vectorBacklog() const = 0;
    [[nodiscard]] virtual bool modelsDownloading() const = 0;
    // Forgets which items personal ranking learned to favour.
    virtual void clearPersonalMemory() = 0;
};

} // namespace tesra::repo
