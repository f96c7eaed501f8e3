#pragma once

#include "data/store/cached_statements.h"
#include "models/tesra.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tesra::store {

class TesraDb;

// The text extracted from an item's attachments (attachment_text). Absent means "not extracted yet"; the
// empty text means "extracted, nothing found". Every change rewrites the item's full-text index rows in the
// same write, so search never sees one without the other.
class AttachmentTextStore {
public:
    // The store must outlive this object and stay where it is.
    explicit AttachmentTextStore(TesraDb& store);

    void setAttachmentText(const QString& uid, const QString& text);
    // Stores the text only when the item exists and has none yet: a text extracted on this device is never
    // overwritten by one that arrives in an AI record. Returns whether it stored.
    bool applyAttachmentText(const QString& uid, const QString& text);
    // Puts the item back into "not extracted yet" (its attachments changed).
    void clearAttachmentText(const QString& uid);
    // Unheld items with attachments and no attachment text, newest first (at most 500).
    [[nodiscard]] QStringList attachmentsNeedingText();
    // Unheld file items whose blob is on this device and that have no text, newest first (at most 500).
    [[nodiscard]] QList<models::Tesra> filesNeedingText();

private:
    void writeAndReindex(const QString& uid, const std::optional<QString>& text);

    TesraDb& m_store;
    CachedStatements m_sql;
};

} // namespace tesra::store
