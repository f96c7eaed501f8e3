/*
 * Answers a screen's calls from plain public fields instead of a store, and logs them as text for
 * the test to compare. A call that changes something goes through record(), then alters the
 * fields, then notifies listeners, so a listener that looks at `calls` finds the call that woke
 * it. Searches and pages go through m_window, which gets the current items from a function. QCoro
 * tasks start at once, so a method that awaits nothing has done its work before it returns. The
 * status fields are independent of one another: setting one does not adjust the rest.
 */
#pragma once

#include "data/repo/memory/list_ops.h"
#include "data/repo/memory/query_window.h"
#include "data/repo/tesra_repo.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace tesra::test {

using models::Tesra;

// A repository for screen tests: a list of items the test fills, every call recorded by name with its
// arguments as text, the status values (sync, paste stack, one-time hints...) as public fields the test sets,
// and a change notification after every call that changes something (also `notify()` for changes a test makes
// to the fields). Searches filter the list like the gallery's repository.
class RecordingRepo final : public repo::TesraRepo {
public:
    // An absent optional is written "-", a flag "true" or "false", and a list is usually joined
    // with commas into one argument.
    struct Call {
        QString name;
        QStringList args;
    };

    explicit RecordingRepo(QList<Tesra> initial = {}, QObject* parent = nullptr)
        : TesraRepo(parent), items(std::move(initial)) {}

    // Contents the test sets; read by the members below.
    QList<Tesra> items;
    // Tags that may have no item yet; tagFrequencies() lists those with a count of 0.
    QStringList customTags;
    sync::SyncState syncState = sync::SyncState::synced();
    QHash<QString, sync::TesraSync> itemSync; // by uid; absent: synced
    QHash<QString, double> uploads;           // by uid
    QHash<QString, QString> imagePaths;       // by uid
    // Having an entry is what counts as having the bytes: ensureBlob(), blobBytes() and
    // snapshotBlob() all test for the key, so an empty array is a blob of size 0 and not a missing
    // one.
    QHash<QString, QByteArray> blobs;         // by uid
    QSet<QString> provisional;
    QSet<QString> analyzing;
    bool syncOn = false;
    bool busy = false;
    std::optional<QDateTime> lastSynced;
    QList<sync::BlockedItem> blocked;
    // Only what pasteStackOn() answers; pushing to the stack or clearing it leaves this as the
    // test set it.
    bool stackOn = false;
    QList<Tesra> stack;
    // Answers canShare() only; createShare() does not look at it.
    bool sharing = false;
    // Must be set before createShare() is called, since calling an empty std::function throws
    // std::bad_function_call.
    std::function<QCoro::Task<account::ShareLink>(Tesra, bool, qint64)> shareWith;
    // The mark... methods turn this flag and the three after it to true; setting one back to false
    // is left to the test.
    bool coachSeen = false;
    bool keepHint = false;
    bool secondVaultNotice = false;
    bool addPhoneNudge = false;
    qint64 nudgeSnoozedUntil = 0;
    // Only what reminders() answers; addReminder() stores a reminder either way.
    bool remindersOn = false;
    QList<models::Reminder> reminderList; // unfired, in the order added
    // When false, createNote() answers false and does not notify. In neither case is an item added
    // to the list.
    bool createNoteResult = true;
    // The answer of updateAttachments(), which changes neither the item nor its blob.
    models::AttachmentEditResult attachmentResult = models::AttachmentEditResult::ok;
    QHash<QString, sync::SyncRejection> rejections; // by uid
    std::optional<sync::AccountInfo> accountInfo;
    int mergeOffers = 0;
    bool combineOn = false; // the combine feature
    // 100 x 1,048,576 = 104,857,600 bytes.
    qint64 maxBytes = 100LL * 1'048'576;
    // Not worked out from `uploads`; a test that needs both sets both.
    std::optional<double> uploading; // the smallest fraction among running uploads
    bool soundOn = false;            // the promotion sound preference
    QString keepLabel;               // the keep hotkey as the repository writes it
    // When set, loadMore waits for it before the window grows, so a test can hold a page on its way.
    std::function<QCoro::Task<void>()> pageGate;

    // Every call in order; const reads (counts) are recorded too.
    mutable QList<Call> calls;
    // Matches the method's name exactly and keeps the order of the calls; a name that was not
    // called gives an empty list.
    [[nodiscard]] QList<Call> callsTo(const QString& name) const {
        QList<Call> out;
        for (const Call& c : calls)
            if (c.name == name) out.append(c);
        return out;
    }
    void notify() { notifyListeners(); }

    // Result window and reads.
    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from, std::optional<qint64> to,
                               models::SortMode sort) override {
        // The arguments are text, scope, from, to and sort; an open time bound reads "-".
        record(QStringLiteral("setQuery"),
               {text, models::kScopeNames.nameOf(scope), opt(from), opt(to), models::kSortModeNames.nameOf(sort)});
        m_window.setQuery(text, scope, from, to, sort);
        notify();
        co_return;
    }
    QCoro::Task<void> loadMore() override {
        // Recorded before the gate, so a test can see that a page was asked for while it is still
        // held.
        record(QStringLiteral("loadMore"));
        // The window grows and listeners hear of it only after the gate's task is done; until then
        // visible() shows the old page.
        if (pageGate) co_await pageGate();
        m_window.loadMore();
        notify();
        co_return;
    }
    [[nodiscard]] QList<Tesra> visible() const override { return m_window.visible(); }
    [[nodiscard]] int matchCount() const override { return m_window.matchCount(); }
    [[nodiscard]] bool hasMore() const override { return m_window.hasMore(); }
    [[nodiscard]] QList<Tesra> all() const override {
        record(QStringLiteral("all"));
        return items;
    }
    [[nodiscard]] int itemCountUpTo(int cap) const override {
        record(QStringLiteral("itemCountUpTo"), {QString::number(cap)});
        // With 7 items, a cap of 5 gives 5. A negative cap is raised to 0 first, because
        // std::clamp needs an upper bound that is not below the lower one.
        return int(std::clamp<qsizetype>(items.size(), 0, std::max(cap, 0)));
    }
    // Takes the first match and is not recorded, so the lookup inside restore() leaves no trace in
    // `calls`.
    [[nodiscard]] std::optional<Tesra> byUid(const QString& uid) const override {
        for (const Tesra& item : items)
            if (item.uid == uid) return item;
        return std::nullopt;
    }

    // Item edits and tags: recorded, applied to the list, notified.
    QCoro::Task<void> updateMeta(Tesra item, models::TesraChanges edit) override {
        // The order is uid, user tags, title, note, content, automatic tags. An edit that empties
        // a tag list records an empty string, while one that leaves the list alone records "-".
        record(QStringLiteral("updateMeta"),
               {item.uid, edit.userTags ? edit.userTags->join(u',') : QStringLiteral("-"), opt(edit.title),
                opt(edit.note), opt(edit.content), edit.tags ? edit.tags->join(u',') : QStringLiteral("-")});
        change(item.uid, [&](const Tesra& s) {
            return s.copyWith({.content = edit.content,
                               .note = edit.note,
                               .tags = edit.tags,
                               .title = edit.title,
                               .userTags = edit.userTags});
        });
        co_return;
    }
    QCoro::Task<void> promote(Tesra item, bool keep) override {
        record(QStringLiteral("promote"), {item.uid, flag(keep)});
        // Changes the stored item found by uid; the copy the caller passed in stays as it was.
        change(item.uid, [&](const Tesra& s) { return s.copyWith({.promoted = keep}); });
        co_return;
    }
    QCoro::Task<void> deleteItem(Tesra item) override {
        record(QStringLiteral("deleteItem"), {item.uid});
        items.removeIf([&](const Tesra& s) { return s.uid == item.uid; });
        // The bytes go with the item, so a caller that wants to undo must take snapshotBlob()
        // before this and hand the result to restore().
        blobs.remove(item.uid);
        notify();
        co_return;
    }
    QCoro::Task<std::optional<QByteArray>> snapshotBlob(Tesra item) override {
        record(QStringLiteral("snapshotBlob"), {item.uid});
        // value() would give an empty array for a missing key, so the test comes first to tell "no
        // blob" from "an empty one".
        if (!blobs.contains(item.uid)) co_return std::nullopt;
        co_return blobs.value(item.uid);
    }
    QCoro::Task<void> restore(Tesra item, std::optional<QByteArray> blob) override {
        // The blob is recorded by its size: 3 bytes read "3", none reads "-".
        record(QStringLiteral("restore"), {item.uid, blob ? QString::number(blob->size()) : QStringLiteral("-")});
        // An item still in the list is neither doubled nor overwritten; one that was deleted comes
        // back at the end, not at its old place.
        if (!byUid(item.uid)) items.append(item);
        if (blob) blobs.insert(item.uid, *blob);
        notify();
        co_return;
    }
    QCoro::Task<models::AttachmentEditResult> updateAttachments(Tesra item, QList<repo::PickedFile> added,
                                                                QSet<QString> removeIds) override {
        QStringList names;
        for (const auto& f : added)
            names.append(f.name);
        QStringList ids(removeIds.begin(), removeIds.end());
        // A QSet has no fixed order; sorting makes the recorded text the same in each run, so the
        // ids b and a read "a,b".
        ids.sort();
        record(QStringLiteral("updateAttachments"), {item.uid, names.join(u','), ids.join(u',')});
        co_return attachmentResult;
    }
    QCoro::Task<bool> createNote(QString content, QList<repo::PickedFile> files, bool keep,
                                 std::optional<QString> title, QStringList userTags) override {
        QStringList names;
        for (const auto& f : files)
            names.append(f.name);
        // Files are recorded by name only, not by their content.
        record(QStringLiteral("createNote"), {content, names.join(u','), flag(keep), opt(title), userTags.join(u',')});
        if (createNoteResult) notify();
        co_return createNoteResult;
    }
    QCoro::Task<void> addCustomTag(QString tag) override {
        record(QStringLiteral("addCustomTag"), {tag});
        // Empty and repeated tags are not added, though the call is still recorded and notified.
        // The comparison respects case, so "Work" and "work" are two tags.
        if (!tag.isEmpty() && !customTags.contains(tag)) customTags.append(tag);
        notify();
        co_return;
    }
    QCoro::Task<int> deleteTag(QString tag, bool userTags) override {
        record(QStringLiteral("deleteTag"), {tag, flag(userTags)});
        customTags.removeAll(tag);
        // No new name is passed here, where renameTag() passes one; the answer is the count
        // retagInPlace() returns.
        const int n = repo::retagInPlace(items, tag, std::nullopt, userTags);
        notify();
        co_return n;
    }
    QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags) override {
        record(QStringLiteral("renameTag"), {oldTag, newTag, flag(userTags)});
        const int n = repo::retagInPlace(items, oldTag, newTag, userTags);
        notify();
        co_return n;
    }
    [[nodiscard]] TagFrequencies tagFrequencies(bool vaultOnly = false) const override {
        repo::TagFreq freq = repo::tagFreqOf(items, vaultOnly);
        // Adds the custom tags the count did not find: with "work" and "home" custom and "work" on
        // two items, the result holds work 2 and home 0.
        for (const QString& tag : customTags)
            if (!freq.user.contains(tag)) freq.user.insert(tag, 0);
        return {.automatic = freq.automatic, .user = freq.user};
    }
    // Counts an item under a tag its automatic or user tags hold, ignoring case.
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const override {
        record(QStringLiteral("tagCounts"), {tags.join(u','), flag(vaultOnly)});
        QHash<QString, int> counts;
        for (const QString& tag : tags) {
            // An item counts once for a tag even when both its lists hold it. Asked for "Work", an
            // item tagged "work" and "WORK" gives 1 under the key "Work", spelled as asked.
            const auto n = std::count_if(items.begin(), items.end(), [&](const Tesra& item) {
                return (!vaultOnly || item.promoted) && (item.tags.contains(tag, Qt::CaseInsensitive) ||
                                                         item.userTags.contains(tag, Qt::CaseInsensitive));
            });
            // A tag without items is left out of the result instead of standing there with 0.
            if (n > 0) counts.insert(tag, int(n));
        }
        return counts;
    }
    [[nodiscard]] QSet<QString> provisionalTags() const override { return provisional; }
    [[nodiscard]] QSet<QString> analyzingUids() const override { return analyzing; }

    // Clipboard and blobs.
    QCoro::Task<void> putOnClipboard(Tesra item) override {
        // Only recorded: the system clipboard is not touched, so tests read the call instead.
        record(QStringLiteral("putOnClipboard"), {item.uid});
        co_return;
    }
    [[nodiscard]] qint64 maxItemBytes() const override { return maxBytes; }
    QCoro::Task<void> putTextOnClipboard(QString text, bool sensitive = false) override {
        record(QStringLiteral("putTextOnClipboard"), {text, flag(sensitive)});
        co_return;
    }
    QCoro::Task<bool> ensureBlob(Tesra item) override {
        record(QStringLiteral("ensureBlob"), {item.uid});
        // Nothing is fetched; the answer is whether the test put bytes there.
        co_return blobs.contains(item.uid);
    }
    QCoro::Task<std::optional<QByteArray>> blobBytes(Tesra item) override {
        record(QStringLiteral("blobBytes"), {item.uid});
        if (!blobs.contains(item.uid)) co_return std::nullopt;
        co_return blobs.value(item.uid);
    }
    [[nodiscard]] std::optional<QString> localImagePath(const Tesra& item) const override {
        if (!imagePaths.contains(item.uid)) return std::nullopt;
        return imagePaths.value(item.uid);
    }

    // Share links: made by `shareWith` while `sharing` is set.
    [[nodiscard]] bool canShare() const override { return sharing; }
    QCoro::Task<account::ShareLink> createShare(Tesra item, bool oneView, qint64 lifetimeSecs) override {
        // Recorded before shareWith runs, so a share that fails is in `calls` too; an exception
        // from its task reaches whoever awaits this one. The uid has to be read here, because the
        // item is moved away on the next line.
        record(QStringLiteral("createShare"), {item.uid, flag(oneView), QString::number(lifetimeSecs)});
        co_return co_await shareWith(std::move(item), oneView, lifetimeSecs);
    }

    // Sync status.
    [[nodiscard]] sync::SyncState sync() const override { return syncState; }
    [[nodiscard]] sync::TesraSync tesraSync(const Tesra& item) const override {
        // An item the test gave no state counts as synced.
        return itemSync.value(item.uid, sync::TesraSync::synced);
    }
    [[nodiscard]] bool syncEnabled() const override { return syncOn; }
    [[nodiscard]] bool syncBusy() const override { return busy; }
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const override { return lastSynced; }
    QCoro::Task<void> syncNow() override {
        // Starts nothing and leaves `busy`, `syncState` and `lastSynced` alone; a test plays the
        // progress of a sync by setting them and calling notify().
        record(QStringLiteral("syncNow"));
        co_return;
    }
    // The item's entry in `rejections` and the `blocked` list stay until the test clears them.
    void retrySync(const Tesra& item) override { record(QStringLiteral("retrySync"), {item.uid}); }
    void retryAllBlocked() override { record(QStringLiteral("retryAllBlocked")); }
    [[nodiscard]] QList<sync::BlockedItem> blockedItems() const override { return blocked; }
    [[nodiscard]] std::optional<double> uploadFraction(const Tesra& item) const override {
        if (!uploads.contains(item.uid)) return std::nullopt;
        return uploads.value(item.uid);
    }
    [[nodiscard]] std::optional<double> uploadingFraction() const override { return uploading; }
    [[nodiscard]] std::optional<sync::SyncRejection> syncRejection(const Tesra& item) const override {
        if (!rejections.contains(item.uid)) return std::nullopt;
        return rejections.value(item.uid);
    }
    [[nodiscard]] int mergeOfferCount() const override { return mergeOffers; }
    [[nodiscard]] std::optional<sync::AccountInfo> account() const override {
        // Recorded although it is a read, so tests can count how often a screen asks for the
        // account.
        record(QStringLiteral("account"));
        return accountInfo;
    }

    // Reminders.
    [[nodiscard]] bool reminders() const override { return remindersOn; }
    std::optional<qint64> addReminder(const QString& uid, qint64 remindAtMs) override {
        record(QStringLiteral("addReminder"), {uid, QString::number(remindAtMs)});
        // Ids run 1, 2, 3... and are not used again after clearReminder(), so an old id cannot hit
        // a newer reminder.
        reminderList.append({.id = ++m_reminderIds, .itemUid = uid, .remindAt = remindAtMs});
        notify();
        return m_reminderIds;
    }
    void clearReminder(qint64 id) override {
        record(QStringLiteral("clearReminder"), {QString::number(id)});
        // An id that is not in the list removes nothing, yet the call is recorded and listeners
        // are notified.
        reminderList.removeIf([&](const models::Reminder& r) { return r.id == id; });
        notify();
    }
    [[nodiscard]] QList<models::Reminder> remindersFor(const QString& uid) const override {
        QList<models::Reminder> out;
        for (const models::Reminder& r : reminderList)
            if (r.itemUid == uid) out.append(r);
        // Earliest first, in a copy: reminderList keeps the order of adding. Reminders at the same
        // time may come in either order.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.remindAt < b.remindAt; });
        return out;
    }

    // Paste stack.
    [[nodiscard]] bool pasteStackOn() const override { return stackOn; }
    [[nodiscard]] QList<Tesra> pasteStack() const override { return stack; }
    void pushStackAll(const QList<Tesra>& pushed) override {
        QStringList uids;
        for (const Tesra& item : pushed)
            uids.append(item.uid);
        // Each uid is an argument of its own here, not one joined text, so args.size() is the
        // number of items pushed.
        record(QStringLiteral("pushStackAll"), uids);
        // Appended as given; an item already on the stack is there twice.
        stack += pushed;
        notify();
    }
    void removeFromStack(const QString& uid) override {
        record(QStringLiteral("removeFromStack"), {uid});
        // Takes off each entry with this uid, so an item pushed twice is gone after one call.
        stack.removeIf([&](const Tesra& s) { return s.uid == uid; });
        notify();
    }
    void clearStack() override {
        record(QStringLiteral("clearStack"));
        stack.clear();
        notify();
    }
    void reverseStack() override {
        record(QStringLiteral("reverseStack"));
        std::reverse(stack.begin(), stack.end());
        notify();
    }

    // One-time hints.
    [[nodiscard]] bool coachMarksSeen() const override { return coachSeen; }
    // mark() returns void, which a co_return in a Task<void> accepts; the field goes in by
    // reference and is set before the task is returned.
    QCoro::Task<void> markCoachMarksSeen() override { co_return mark(QStringLiteral("markCoachMarksSeen"), coachSeen); }
    [[nodiscard]] bool keepHintShown() const override { return keepHint; }
    QCoro::Task<void> markKeepHintShown() override { co_return mark(QStringLiteral("markKeepHintShown"), keepHint); }
    [[nodiscard]] bool secondVaultNoticeDismissed() const override { return secondVaultNotice; }
    QCoro::Task<void> markSecondVaultNoticeDismissed() override {
        co_return mark(QStringLiteral("markSecondVaultNoticeDismissed"), secondVaultNotice);
    }
    [[nodiscard]] bool addPhoneNudgeShown() const override { return addPhoneNudge; }
    QCoro::Task<void> markAddPhoneNudgeShown() override {
        co_return mark(QStringLiteral("markAddPhoneNudgeShown"), addPhoneNudge);
    }
    [[nodiscard]] qint64 syncNudgeSnoozedUntil() const override { return nudgeSnoozedUntil; }
    [[nodiscard]] bool promotionSound() const override { return soundOn; }
    [[nodiscard]] bool multiCombine() const override { return combineOn; }
    [[nodiscard]] QString keepHotkeyLabel() const override { return keepLabel; }
    QCoro::Task<void> snoozeSyncNudge(qint64 untilSecs) override {
        record(QStringLiteral("snoozeSyncNudge"), {QString::number(untilSecs)});
        // Stored exactly as passed and not compared with a clock, so whether the snooze has run
        // out is for the caller to decide.
        nudgeSnoozedUntil = untilSecs;
        notify();
        co_return;
    }

private:
    static QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }
    // A text that is itself "-" reads the same as an absent one.
    static QString opt(const std::optional<QString>& v) { return v.value_or(QStringLiteral("-")); }
    static QString opt(const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("-"); }
    // Const because reads such as all() and tagCounts() record too; `calls` is mutable for this.
    void record(const QString& name, QStringList args = {}) const { calls.append({name, std::move(args)}); }
    void mark(const QString& name, bool& field) {
        record(name);
        // Set even when it was true already, and listeners are notified each time.
        field = true;
        notify();
    }
    // Replaces each stored item with this uid by what `edit` makes of it. When none matches, the
    // list stays the same but listeners are still notified.
    void change(const QString& uid, const std::function<Tesra(const Tesra&)>& edit) {
        for (Tesra& stored : items)
            if (stored.uid == uid) stored = edit(stored);
        notify();
    }

    // The function captures `this` and reads `items` when called, so a list the test replaces
    // later is the one it returns.
    repo::QueryWindow m_window{[this] { return items; }};
    // The last id handed out; 0 means none yet.
    qint64 m_reminderIds = 0;
};

} // namespace tesra::test
