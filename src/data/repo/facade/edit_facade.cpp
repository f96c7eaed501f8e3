/*
 * Forwards item edits and tag operations to the ItemEditor that editor() returns, keeping no state
 * of its own. Apart from updateAttachments, the task-returning methods call the editor without
 * awaiting it, and the coroutine just wraps the outcome in the Task type the interface asks for.
 * QCoro starts a coroutine as soon as it is called, so the edit has already run when the caller
 * receives the task.
 */
#include "data/repo/facade/edit_facade.h"

#include "data/repo/edit/item_editor.h"

namespace tesra::repo {

// An exception from the editor is held in the task and rethrown at co_await, so a caller that
// drops the task does not see the failure.
QCoro::Task<void> EditFacade::updateMeta(Tesra item, QStringList userTags, std::optional<QString> title,
                                         std::optional<QString> note, std::optional<QString> content,
                                         std::optional<QStringList> tags) {
    editor().updateMeta(item, userTags, title, note, std::move(content), tags);
    co_return;
}

QCoro::Task<void> EditFacade::promote(Tesra item, bool keep) {
    editor().promote(item, keep);
    co_return;
}

QCoro::Task<void> EditFacade::deleteItem(Tesra item) {
    editor().deleteItem(item);
    co_return;
}

QCoro::Task<void> EditFacade::restore(Tesra item, std::optional<QByteArray> blob) {
    editor().restore(item, blob);
    co_return;
}

QCoro::Task<bool> EditFacade::createNote(QString content, QList<PickedFile> files, bool keep,
                                         std::optional<QString> title, QStringList userTags) {
    co_return editor().createNote(content, files, keep, title, userTags);
}

// Not a coroutine: the caller gets the editor's own task, and the arguments are moved on because
// nothing here reads them again.
QCoro::Task<models::AttachmentEditResult> EditFacade::updateAttachments(Tesra item, QList<PickedFile> added,
                                                                        QSet<QString> removeIds) {
    return editor().updateAttachments(std::move(item), std::move(added), std::move(removeIds));
}

QCoro::Task<void> EditFacade::addCustomTag(QString tag) {
    editor().addCustomTag(tag);
    co_return;
}

QCoro::Task<int> EditFacade::renameTag(QString oldTag, QString newTag, bool userTags) {
    co_return editor().renameTag(oldTag, newTag, userTags);
}

QCoro::Task<int> EditFacade::deleteTag(QString tag, bool userTags) { co_return editor().deleteTag(tag, userTags); }

QHash<QString, int> EditFacade::tagCounts(const QStringList& tags, bool vaultOnly) const {
    return editor().tagCounts(tags, vaultOnly);
}

TesraRepo::TagFrequencies EditFacade::tagFrequencies(bool vaultOnly) const {
    return editor().tagFrequencies(vaultOnly);
}

} // namespace tesra::repo
