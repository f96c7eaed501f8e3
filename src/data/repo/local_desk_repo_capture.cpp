// The capture pipeline's entries: the pipeline stores, the repository decides what follows a capture.
#include "data/repo/local_desk_repo.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/enrich/enrichment.h"

namespace tesra::repo {

void LocalDeskRepo::createCapture(const ItemParts& parts) {
    m_capture = std::make_unique<CapturePipeline>(CaptureContext{
        .parts = parts,
        .stored =
            [this] {
                enforceRetention();
                refreshWindow();
                notifyListeners();
                kickSync();
            },
        .refreshed =
            [this](bool stillStored) {
                refreshWindow();
                notifyListeners();
                if (stillStored) kickSync();
            },
        .tooLarge =
            [this](int maxItemMb) {
                if (onTooLarge) onTooLarge(maxItemMb);
            },
        .fileStored =
            [this](const QString& uid) {
                if (m_enrichment) m_enrichment->documents().startDocText(uid);
            },
        .keep = [this](Tesra item) { return promote(std::move(item), true); },
        .log = m_deps.log,
    });
}

} // namespace tesra::repo
