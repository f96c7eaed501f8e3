#pragma once

#include "models/attachment_edit_result.h"
#include "models/tesra.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::repo {

// A file the user picked for a new note: its name, MIME type and bytes.
struct PickedFile {
    QString name;
    QString mime;
    QByteArray bytes;
};

// Changing items and their tags. Every repository lets the user edit, keep, delete and restore an item, write a
// note and manage tags, so those are owed. Defaults remain only for what a repository may truly not have: files
// attached to a note after it is written (then `unsupported`), a blob snapshot for undo (none), and item
// analysis (no provisional tags, nothing being analysed).
class ItemEditing {
public:
    virtual ~ItemEditing() = default;

    // The user's edit of an item: its text, title, note, automatic tags and user tags, each replaced when given
    // (`edit.content`, `title`, `note`, `tags`, `userTags`) and kept when absent. The repository stamps the time and
    // derives what follows from the text; the other fields of `edit` are not read.
    virtual QCoro::Task<void> updateMeta(models::Tesra item, models::TesraChanges edit) = 0;
    virtual QCoro::Task<void> promote(models::Tesra item, bool keep) = 0;
    virtual QCoro::Task<void> deleteItem(models::Tesra item) = 0;
    virtual QCoro::Task<void> restore(models::Tesra item, std::optional<QByteArray> blob) = 0;
    // False when no note was written (a blank note without files, say).
    virtual QCoro::Task<bool> createNote(QString content, QList<PickedFile> files, bool keep,
                                         std::optional<QString> title, QStringList userTags) = 0;
    virtual QCoro::Task<void> addCustomTag(QString tag) = 0;
    // Each answers how many items it changed.
    virtual QCoro::Task<int> deleteTag(QString tag, bool userTags) = 0;
    virtual QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags) = 0;
    [[nodiscard]] virtual QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const = 0;
    struct TagFrequencies {
        QHash<QString, int> automatic;
        QHash<QString, int> user;
    };
    [[nodiscard]] virtual TagFrequencies tagFrequencies(bool vaultOnly = false) const = 0;

    virtual QCoro::Task<std::optional<QByteArray>> snapshotBlob(models::Tesra item);
    virtual QCoro::Task<models::AttachmentEditResult> updateAttachments(models::Tesra item, QList<PickedFile> added,
                                                                        QSet<QString> removeIds);
    [[nodiscard]] virtual bool attachmentsLocked() const { return false; }
    [[nodiscard]] virtual QSet<QString> provisionalTags() const { return {}; }
    [[nodiscard]] virtual QSet<QString> analyzingUids() const { return {}; }
};

} // namespace tesra::repo
