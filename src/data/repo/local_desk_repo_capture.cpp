// The capture pipeline's entries: the pipeline stores, the repository decides what follows a capture.
#include "data/repo/local_desk_repo.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/enrich/document_text.h"
#include "data/repo/enrich/enrichment_cycle.h"

namespace tesra::repo {

void LocalDeskRepo::createCapture() {
    m_capture = std::make_unique<CapturePipeline>(CaptureContext{
        .store = [this] { return m_db.get(); },
        .prefs = m_prefs,
        .blobs = m_blobs,
        .clock = *m_deps.clock,
        .deviceLabel = [this] { return deviceLabel(); },
        .queuePushes = [this] { return queueFlag(); },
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
        .fileStored = [this](const QString& uid) { startDocumentText(uid); },
        .keep = [this](Tesra item) { return promote(std::move(item), true); },
    });
}

// The document-text pass and attachment-text extraction hook in here when they arrive.
void LocalDeskRepo::startDocumentText(const QString& uid) {
    if (m_documents) m_documents->startDocText(uid);
}
void LocalDeskRepo::startAttachmentText(const QString& uid) {
    if (m_documents) m_documents->startAttachmentText(uid);
}
// The enrichment worker needs the AI sidecar client, which starts it itself once it exists.
void LocalDeskRepo::startEnrichment() {
    if (m_enrichment) m_enrichment->start();
}

} // namespace tesra::repo
