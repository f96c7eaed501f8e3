/*
 * Looks up recent blob captures, ageing them out as it goes, and resets the last-copy memory.
 */
#include "data/repo/capture/capture_memory.h"

namespace tesra::repo {

std::optional<QString> CaptureMemory::recentBlobUid(qint64 hash, qint64 nowMs) {
    // An entry aged 5,000 ms stays, one aged 5,001 ms goes.
    recentBlobs.removeIf([nowMs](const auto& entry) { return nowMs - entry.value().atMs > kRecentBlobMs; });
    const auto it = recentBlobs.constFind(hash);
    if (it == recentBlobs.cend()) return std::nullopt;
    return it->uid;
}

void CaptureMemory::forgetLast() {
    lastCapturedText.reset();
    lastRichHash.reset();
    lastBlobHash.reset();
    lastBlobUid.reset();
}

} // namespace tesra::repo
