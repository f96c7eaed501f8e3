#pragma once

#include "data/repo/enrich/enrichment_deps.h"
#include "data/store/ai/ai_record_store.h"
#include "data/store/ai/attachment_text_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tags/tag_edits.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tesra {
class TimerHandle;
}

namespace tesra::repo {

// Makes copied files and note attachments searchable by their text: plain-text formats are read directly,
// office documents, PDF and HTML through the sidecar. A file's text becomes its content; a note's attachment
// texts become its attachment text, which its AI record carries to the other devices.
class DocumentText {
public:
    static constexpr qsizetype kFileTextLimit = 100'000;
    static constexpr qsizetype kAttachmentTextLimit = 50'000;

    explicit DocumentText(const EnrichmentDeps& deps);
    ~DocumentText();
    DocumentText(const DocumentText&) = delete;
    DocumentText& operator=(const DocumentText&) = delete;

    // Fills an empty file item's content with its document text.
    [[nodiscard]] QCoro::Task<void> extractDocText(models::Tesra item);
    // Stores and publishes the text of the item's attachments. Nothing is stored while an attachment that
    // might hold text could not be read and nothing else was found, so a later pass tries again.
    [[nodiscard]] QCoro::Task<void> extractAttachmentText(models::Tesra item);
    // Catches up on file items and attachments that still lack text; one pass at a time.
    [[nodiscard]] QCoro::Task<void> backlogExtractPass();

    // The same, started without waiting, for the item stored under `uid`: after a capture or an edit.
    void startDocText(const QString& uid);
    void startAttachmentText(const QString& uid);
    // Runs the backlog pass once after `delay` (3 s after load, 2 s after an import).
    void scheduleBacklogPass(std::chrono::milliseconds delay);

    // The unpacked file of one attachment, when it exists.
    [[nodiscard]] std::optional<QString> attachmentCachePath(const std::optional<QString>& blobKey,
                                                             const QString& attachmentId) const;
    // Puts the attachment text into this device's AI record (only while a vault is bound); a record another
    // device wrote is left alone.
    void publishAttachmentText(const QString& uid, const QString& text);

private:
    // The trimmed text of a document; "" when it holds none; none when it could not be read.
    [[nodiscard]] QCoro::Task<std::optional<QString>> readDocument(QString path, QString kind);
    [[nodiscard]] bool canRead(const QString& kind) const;

    EnrichmentDeps m_d;
    store::AttachmentTextStore m_texts;
    store::AiRecordStore m_records;
    store::EnrichmentLevels m_levels;
    store::TagEdits m_tagEdits;
    bool m_busy = false;
    std::unique_ptr<TimerHandle> m_backlogTimer;
};

} // namespace tesra::repo
