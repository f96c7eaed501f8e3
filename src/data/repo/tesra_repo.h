#pragma once

#include "data/sync/sync_status.h"
#include "models/attachment.h"
#include "models/attachment_edit_result.h"
#include "models/files/blob_access.h"
#include "models/reminder.h"
#include "models/scope.h"
#include "models/sort_mode.h"
#include "models/tesra.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace tesra::repo {

using models::Tesra;

// A file the user picked for a new note: its name, MIME type and bytes.
struct PickedFile {
    QString name;
    QString mime;
    QByteArray bytes;
};

// The one data interface of the screens. What every repository must answer is pure: the query and its result
// window, the item lookups, keeping, deleting and restoring an item, the tag counts and copying an item, so a
// repository that forgets one does not compile. The rest are features a repository may not have (sync,
// sharing, reminders, the paste stack, files, hints): there the neutral value (false, 0, empty, none; actions
// do nothing) is the true answer, so an implementation overrides only what it serves. `changed` fires after
// every change a screen shows; screens read the members again then. Saving and opening an item's file reach
// the blobs through it (`BlobAccess`).
class TesraRepo : public QObject, public files::BlobAccess {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TesraRepo() override = default;

    Q_SIGNAL void changed();
    // The listenable screens watch: the repository itself.
    [[nodiscard]] TesraRepo& changes() { return *this; }

    // Result window and reads.
    virtual QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from,
                                       std::optional<qint64> to, models::SortMode sort) = 0;
    virtual QCoro::Task<void> loadMore() = 0;
    [[nodiscard]] virtual QList<Tesra> visible() const = 0;
    [[nodiscard]] virtual int matchCount() const = 0;
    [[nodiscard]] virtual bool hasMore() const = 0;
    [[nodiscard]] virtual QList<Tesra> all() const = 0;
    // How many items all() holds, counted no further than `cap` (0 for a negative cap): what the banners ask
    // ("at least 20", "at most 19") without building every item.
    [[nodiscard]] virtual int itemCountUpTo(int cap) const;
    [[nodiscard]] virtual std::optional<Tesra> byUid(const QString& uid) const = 0;
    // The item's content, else its file name.
    virtual QCoro::Task<std::optional<QString>> textOf(Tesra item);

    // Item edits and tags.
    virtual QCoro::Task<void> updateMeta(Tesra item, QStringList userTags, std::optional<QString> title,
                                         std::optional<QString> note, std::optional<QString> content,
                                         std::optional<QStringList> tags);
    virtual QCoro::Task<void> promote(Tesra item, bool keep) = 0;
    virtual QCoro::Task<void> deleteItem(Tesra item) = 0;
    virtual QCoro::Task<void> restore(Tesra item, std::optional<QByteArray> blob) = 0;
    virtual QCoro::Task<std::optional<QByteArray>> snapshotBlob(Tesra item);
    virtual QCoro::Task<bool> createNote(QString content, QList<PickedFile> files, bool keep,
                                         std::optional<QString> title, QStringList userTags);
    virtual QCoro::Task<models::AttachmentEditResult> updateAttachments(Tesra item, QList<PickedFile> added,
                                                                        QSet<QString> removeIds);
    [[nodiscard]] virtual bool attachmentsLocked() const { return false; }
    virtual QCoro::Task<void> addCustomTag(QString tag);
    virtual QCoro::Task<int> deleteTag(QString tag, bool userTags);
    virtual QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags);
    [[nodiscard]] virtual QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const = 0;
    struct TagFrequencies {
        QHash<QString, int> automatic;
        QHash<QString, int> user;
    };
    [[nodiscard]] virtual TagFrequencies tagFrequencies(bool vaultOnly = false) const = 0;
    [[nodiscard]] virtual QSet<QString> provisionalTags() const { return {}; }
    [[nodiscard]] virtual QSet<QString> analyzingUids() const { return {}; }

    // Clipboard, sizes and folders.
    virtual QCoro::Task<void> putOnClipboard(Tesra item) = 0;
    virtual QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false);
    [[nodiscard]] virtual qint64 maxItemBytes() const { return 100LL * 1'048'576; }
    [[nodiscard]] std::optional<QString> saveDir() const override { return std::nullopt; }

    // Blobs.
    virtual QCoro::Task<bool> ensureBlob(Tesra item);
    QCoro::Task<std::optional<QByteArray>> blobBytes(Tesra item) override;
    [[nodiscard]] std::optional<QString> cachedBlobPath(const Tesra& item) const override;
    [[nodiscard]] virtual std::optional<QString> attachmentPath(const Tesra& item, const QString& attachmentId) const;
    [[nodiscard]] virtual std::optional<QString> localImagePath(const Tesra& item) const;

    // Sync status.
    [[nodiscard]] virtual SyncState sync() const { return SyncState::synced(); }
    [[nodiscard]] virtual TesraSync tesraSync(const Tesra&) const { return TesraSync::synced; }
    [[nodiscard]] virtual bool syncEnabled() const { return false; }
    [[nodiscard]] virtual bool syncBusy() const { return false; }
    [[nodiscard]] virtual std::optional<QDateTime> lastSyncedAt() const { return std::nullopt; }
    virtual QCoro::Task<void> syncNow();
    virtual void retrySync(const Tesra&) {}
    virtual void retryAllBlocked() {}
    [[nodiscard]] virtual QList<BlockedItem> blockedItems() const { return {}; }
    [[nodiscard]] virtual std::optional<SyncRejection> syncRejection(const Tesra&) const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<double> uploadFraction(const Tesra&) const { return std::nullopt; }
    [[nodiscard]] virtual std::optional<double> uploadingFraction() const { return std::nullopt; }
    [[nodiscard]] virtual int mergeOfferCount() const { return 0; }
    [[nodiscard]] virtual std::optional<AccountInfo> account() const { return std::nullopt; }

    // Sharing.
    [[nodiscard]] virtual bool canShare() const { return false; }
    // Fails with a ShareException carrying the sentence to show.
    virtual QCoro::Task<ShareLink> createShare(Tesra item, bool oneView, qint64 lifetimeSecs);

    // Reminders.
    [[nodiscard]] virtual bool reminders() const { return false; }
    virtual std::optional<qint64> addReminder(const QString&, qint64 /*remindAtMs*/) { return std::nullopt; }
    virtual void clearReminder(qint64) {}
    [[nodiscard]] virtual QList<models::Reminder> remindersFor(const QString&) const { return {}; }

    // Paste stack.
    [[nodiscard]] virtual bool pasteStackOn() const { return false; }
    [[nodiscard]] virtual QList<Tesra> pasteStack() const { return {}; }
    virtual void pushStackAll(const QList<Tesra>&) {}
    virtual void removeFromStack(const QString&) {}
    virtual void clearStack() {}
    virtual void reverseStack() {}

    // One-time hints and display preferences.
    [[nodiscard]] virtual bool coachMarksSeen() const { return false; }
    virtual QCoro::Task<void> markCoachMarksSeen();
    [[nodiscard]] virtual bool keepHintShown() const { return false; }
    virtual QCoro::Task<void> markKeepHintShown();
    [[nodiscard]] virtual bool secondVaultNoticeDismissed() const { return false; }
    virtual QCoro::Task<void> markSecondVaultNoticeDismissed();
    [[nodiscard]] virtual bool addPhoneNudgeShown() const { return false; }
    virtual QCoro::Task<void> markAddPhoneNudgeShown();
    [[nodiscard]] virtual qint64 syncNudgeSnoozedUntil() const { return 0; }
    virtual QCoro::Task<void> snoozeSyncNudge(qint64 untilSecs);
    [[nodiscard]] virtual bool promotionSound() const { return false; }
    [[nodiscard]] virtual bool multiCombine() const { return false; }
    [[nodiscard]] virtual QString keepHotkeyLabel() const { return {}; }

protected:
    // For implementations: tell every screen to read again.
    void notifyListeners() { Q_EMIT changed(); }
};

// The content when the item has one, else its file name.
[[nodiscard]] std::optional<QString> textOfItem(const Tesra& item);

} // namespace tesra::repo
