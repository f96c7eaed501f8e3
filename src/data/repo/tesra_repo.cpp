/*
 * Supplies the answers a repository gives when it overrides nothing: blob lookups find nothing,
 * hint and sync calls complete without effect, and attachment edits report that they are
 * unsupported.
 */
#include "data/repo/tesra_repo.h"

#include <algorithm>

namespace tesra::repo {

std::optional<QString> textOfItem(const Tesra& item) {
    if (item.content) return item.content;
    return item.filename;
}

// A negative cap counts as 0, which also keeps std::clamp's bounds in order. With 250 items and a
// cap of 100 the answer is 100.
int ItemResults::itemCountUpTo(int cap) const { return int(std::clamp<qsizetype>(all().size(), 0, std::max(cap, 0))); }
QCoro::Task<std::optional<QString>> ItemResults::textOf(Tesra item) { co_return textOfItem(item); }

// Not offered: actions complete at once and change nothing.
QCoro::Task<std::optional<QByteArray>> ItemEditing::snapshotBlob(Tesra) { co_return std::nullopt; }
QCoro::Task<models::AttachmentEditResult> ItemEditing::updateAttachments(Tesra, QList<PickedFile>, QSet<QString>) {
    co_return models::AttachmentEditResult::unsupported;
}
QCoro::Task<void> SyncStatusSource::syncNow() { co_return; }
QCoro::Task<void> ScreenPreferences::markCoachMarksSeen() { co_return; }
QCoro::Task<void> ScreenPreferences::markKeepHintShown() { co_return; }
QCoro::Task<void> ScreenPreferences::markSecondVaultNoticeDismissed() { co_return; }
QCoro::Task<void> ScreenPreferences::markAddPhoneNudgeShown() { co_return; }
QCoro::Task<void> ScreenPreferences::snoozeSyncNudge(qint64) { co_return; }

QCoro::Task<bool> TesraRepo::ensureBlob(Tesra) { co_return false; }
QCoro::Task<std::optional<QByteArray>> TesraRepo::blobBytes(Tesra) { co_return std::nullopt; }
std::optional<QString> TesraRepo::cachedBlobPath(const Tesra&) const { return std::nullopt; }
std::optional<QString> TesraRepo::attachmentPath(const Tesra&, const QString&) const { return std::nullopt; }
std::optional<QString> TesraRepo::localImagePath(const Tesra&) const { return std::nullopt; }
QCoro::Task<account::ShareLink> TesraRepo::createShare(Tesra, bool, qint64) {
    // Thrown inside a coroutine, so the caller meets it on awaiting the task, not at the call
    // itself. The co_return below is not reached, but it stands for the task's result type.
    throw account::ShareException(QStringLiteral("Sharing is not available here."));
    co_return account::ShareLink{};
}

} // namespace tesra::repo
