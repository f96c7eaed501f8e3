#pragma once

#include "data/repo/capture/remembered_text.h"
#include "models/rich_body.h"

#include <QHash>
#include <QString>

#include <optional>

namespace tesra::repo {

// What the pipeline remembers of recent pasteboard contents so the same content is not stored twice, including
// content the repository itself just put on the pasteboard. In memory only; starts empty with the repository.
struct CaptureMemory {
    // Image and file captures stay "recent" for this long (an entry exactly this old still counts).
    static constexpr qint64 kRecentBlobMs = 5'000;

    struct RecentBlob {
        QString uid;
        qint64 atMs = 0;
    };

    std::optional<RememberedText> lastCapturedText;
    std::optional<quint32> lastRichHash;
    std::optional<qint64> lastBlobHash;
    std::optional<QString> lastBlobUid;
    QHash<qint64, RecentBlob> recentBlobs;

    [[nodiscard]] bool isLastText(const QString& text, std::optional<quint32> richHash) const {
        return lastCapturedText && lastCapturedText->matches(text) && lastRichHash == richHash;
    }
    void rememberText(const QString& text, std::optional<quint32> richHash) {
        lastCapturedText.emplace(text);
        lastRichHash = richHash;
    }
    void rememberBlob(qint64 hash, std::optional<QString> uid) {
        lastBlobHash = hash;
        lastBlobUid = std::move(uid);
    }
    // Drops entries older than the window, then answers the uid kept for the hash.
    std::optional<QString> recentBlobUid(qint64 hash, qint64 nowMs);
    void rememberRecentBlob(qint64 hash, const QString& uid, qint64 nowMs) { recentBlobs.insert(hash, {uid, nowMs}); }
    // After the history was cleared, copying the same content again must store it anew. The recent blobs stay.
    void forgetLast();
};

// What the memory keeps of a rich body: its hash over the text fingerprint, the HTML and the RTF length, so
// the same text copied with other formatting counts as new.
[[nodiscard]] inline std::optional<quint32> richMemoryHash(const std::optional<models::RichBody>& rich) {
    if (!rich) return std::nullopt;
    return quint32(qHash(*rich));
}

} // namespace tesra::repo
