#pragma once

#include "data/repo/item_parts.h"
#include "data/repo/tesra_repo.h"
#include "util/coro/lifetime.h"

#include <functional>

namespace tesra::repo {

// What item editing needs of the repository: the parts every item writer goes through (its preferences change
// with custom tags), and what the repository does after an edit.
struct EditContext {
    ItemParts parts;
    std::function<void()> savePrefs;
    // Refills the result window from the store.
    std::function<void()> refresh;
    // Tells the listeners that something changed.
    std::function<void()> notify;
    // Starts flushing queued sync work.
    std::function<void()> kickSync;
    // Forgets deleted items in the repository's memories (vectors, ranking).
    std::function<void(const QStringList& uids)> forgetItems;
    // A deleted item is back: the ranking it was deleted from takes it in again.
    std::function<void(const QString& uid)> reinstate;
    // Deletes the blob files of a key no stored item names any more.
    std::function<void(const std::optional<QString>& key)> deleteBlobFilesIfUnused;
    // The server no longer holds this blob; the next push uploads it again.
    std::function<void(const QString& blobKey)> forgetUploaded;
    // The item's blob file, downloaded when missing; false when it is not there.
    std::function<QCoro::Task<bool>(models::Tesra)> ensureBlob;
    std::function<void()> enforceRetention;
    std::function<void()> startEnrichment;
    std::function<void(const QString& uid)> startAttachmentText;
};

// Item editing: text, title, note and tags, keeping in the Vault, delete and undo, notes with attachments,
// attachment edits, and the tag operations of the tags sheet.
class ItemEditor {
public:
    using Tesra = models::Tesra;

    explicit ItemEditor(EditContext context) : m_ctx(std::move(context)) {}

    // See ItemEditing::updateMeta.
    void updateMeta(const Tesra& item, const models::TesraChanges& edit);
    // The flag goes onto the item as it is stored now; an item deleted meanwhile stays deleted.
    void promote(const Tesra& item, bool keep);
    // Keeps the most recent item; false when there is none.
    bool promoteLast();
    // Keeps every history item (automatic keeping was turned on).
    void promoteAllExisting();
    void deleteItem(const Tesra& item);
    void restore(const Tesra& item, const std::optional<QByteArray>& blob);
    bool createNote(const QString& content, const QList<PickedFile>& files, bool keep,
                    const std::optional<QString>& title, const QStringList& userTags);
    QCoro::Task<models::AttachmentEditResult> updateAttachments(Tesra item, QList<PickedFile> added,
                                                                QSet<QString> removeIds);

    void addCustomTag(const QString& tag);
    int deleteTag(const QString& tag, bool userTags);
    int renameTag(const QString& oldTag, const QString& newTag, bool userTags);
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const;
    [[nodiscard]] TesraRepo::TagFrequencies tagFrequencies(bool vaultOnly) const;

private:
    void writeKept(const Tesra& item, bool keep);
    void queueCaptionIfNeeded(const Tesra& item, bool bulk);
    // The result window, the listeners and sync, in that order.
    void edited();

    EditContext m_ctx;
    Lifetime m_lifetime;
};

} // namespace tesra::repo
