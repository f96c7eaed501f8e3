/*
 * Puts the item editor's plain calls behind the task-returning interface that the screens await.
 * Most methods are coroutines that call the editor and finish without suspending. The class keeps
 * no state besides the editor reference, so the editor has to outlive it.
 */
#include "data/repo/parts/editor_answers.h"

#include "data/repo/edit/item_editor.h"

namespace tesra::repo {

QCoro::Task<void> EditorAnswers::updateMeta(models::Tesra item, models::TesraChanges edit) {
    // QCoro tasks start eagerly, so the edit has already run when the caller receives the task; an
    // exception stays in the task until it is awaited.
    m_editor.updateMeta(item, edit);
    co_return;
}

QCoro::Task<void> EditorAnswers::promote(models::Tesra item, bool keep) {
    m_editor.promote(item, keep);
    co_return;
}

QCoro::Task<void> EditorAnswers::deleteItem(models::Tesra item) {
    m_editor.deleteItem(item);
    co_return;
}

QCoro::Task<void> EditorAnswers::restore(models::Tesra item, std::optional<QByteArray> blob) {
    m_editor.restore(item, blob);
    co_return;
}

QCoro::Task<bool> EditorAnswers::createNote(QString content, QList<PickedFile> files, bool keep,
                                            std::optional<QString> title, QStringList userTags) {
    co_return m_editor.createNote(content, files, keep, title, userTags);
}

QCoro::Task<models::AttachmentEditResult> EditorAnswers::updateAttachments(models::Tesra item, QList<PickedFile> added,
                                                                           QSet<QString> removeIds) {
    // Not a coroutine: the editor's own task is handed through, so awaiting it waits for the
    // editor's work.
    return m_editor.updateAttachments(std::move(item), std::move(added), std::move(removeIds));
}

QCoro::Task<void> EditorAnswers::addCustomTag(QString tag) {
    m_editor.addCustomTag(tag);
    co_return;
}

QCoro::Task<int> EditorAnswers::renameTag(QString oldTag, QString newTag, bool userTags) {
    co_return m_editor.renameTag(oldTag, newTag, userTags);
}

QCoro::Task<int> EditorAnswers::deleteTag(QString tag, bool userTags) { co_return m_editor.deleteTag(tag, userTags); }

// The two counting reads answer directly, so a screen can call them without awaiting.
QHash<QString, int> EditorAnswers::tagCounts(const QStringList& tags, bool vaultOnly) const {
    return m_editor.tagCounts(tags, vaultOnly);
}

ItemEditing::TagFrequencies EditorAnswers::tagFrequencies(bool vaultOnly) const {
    return m_editor.tagFrequencies(vaultOnly);
}

} // namespace tesra::repo
