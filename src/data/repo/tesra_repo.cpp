#include "data/repo/tesra_repo.h"

#include <algorithm>

namespace tesra::repo {

std::optional<QString> textOfItem(const Tesra& item) {
    if (item.content) return item.content;
    return item.filename;
}

// Neutral defaults: actions complete at once and change nothing.
int TesraRepo::itemCountUpTo(int cap) const { return int(std::clamp<qsizetype>(all().size(), 0, std::max(cap, 0))); }
QCoro::Task<std::optional<QString>> TesraRepo::textOf(Tesra item) { co_return textOfItem(item); }
QCoro::Task<void> TesraRepo::updateMeta(Tesra, QStringList, std::optional<QString>, std::optional<QString>,
                                        std::optional<QString>, std::optional<QStringList>) {
    co_return;
}
QCoro::Task<std::optional<QByteArray>> TesraRepo::snapshotBlob(Tesra) { co_return std::nullopt; }
QCoro::Task<bool> TesraRepo::createNote(QString, QList<PickedFile>, bool, std::optional<QString>, QStringList) {
    co_return false;
}
QCoro::Task<models::AttachmentEditResult> TesraRepo::updateAttachments(Tesra, QList<PickedFile>, QSet<QString>) {
    co_return models::AttachmentEditResult::unsupported;
}
QCoro::Task<void> TesraRepo::addCustomTag(QString) { co_return; }
QCoro::Task<int> TesraRepo::deleteTag(QString, bool) { co_return 0; }
QCoro::Task<int> TesraRepo::renameTag(QString, QString, bool) { co_return 0; }
QCoro::Task<void> TesraRepo::putTextOnClipboard(QString, bool) { co_return; }
QCoro::Task<bool> TesraRepo::ensureBlob(Tesra) { co_return false; }
QCoro::Task<std::optional<QByteArray>> TesraRepo::blobBytes(Tesra) { co_return std::nullopt; }
std::optional<QString> TesraRepo::cachedBlobPath(const Tesra&) const { return std::nullopt; }
std::optional<QString> TesraRepo::attachmentPath(const Tesra&, const QString&) const { return std::nullopt; }
std::optional<QString> TesraRepo::localImagePath(const Tesra&) const { return std::nullopt; }
QCoro::Task<void> TesraRepo::syncNow() { co_return; }
QCoro::Task<ShareLink> TesraRepo::createShare(Tesra, bool, qint64) {
    throw ShareException(QStringLiteral("Sharing is not available here."));
    co_return ShareLink{};
}
QCoro::Task<void> TesraRepo::markCoachMarksSeen() { co_return; }
QCoro::Task<void> TesraRepo::markKeepHintShown() { co_return; }
QCoro::Task<void> TesraRepo::markSecondVaultNoticeDismissed() { co_return; }
QCoro::Task<void> TesraRepo::markAddPhoneNudgeShown() { co_return; }
QCoro::Task<void> TesraRepo::snoozeSyncNudge(qint64) { co_return; }

} // namespace tesra::repo
