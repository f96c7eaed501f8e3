#pragma once

#include "data/repo/item_editing.h"

namespace tesra::repo {

class ItemEditor;

// The screens' item edits and tag operations answered by the item editor, which decides with the repository
// what follows each edit: the desktop repository's part for ItemEditing.
class EditorAnswers final : public ItemEditing {
public:
    explicit EditorAnswers(ItemEditor& editor) : m_editor(editor) {}

    QCoro::Task<void> updateMeta(models::Tesra item, models::TesraChanges edit) override;
    QCoro::Task<void> promote(models::Tesra item, bool keep) override;
    QCoro::Task<void> deleteItem(models::Tesra item) override;
    QCoro::Task<void> restore(models::Tesra item, std::optional<QByteArray> blob) override;
    QCoro::Task<bool> createNote(QString content, QList<PickedFile> files, bool keep, std::optional<QString> title,
                                 QStringList userTags) override;
    QCoro::Task<models::AttachmentEditResult> updateAttachments(models::Tesra item, QList<PickedFile> added,
                                                                QSet<QString> removeIds) override;
    QCoro::Task<void> addCustomTag(QString tag) override;
    QCoro::Task<int> deleteTag(QString tag, bool userTags) override;
    QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags) override;
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const override;
    [[nodiscard]] TagFrequencies tagFrequencies(bool vaultOnly = false) const override;

private:
    ItemEditor& m_editor;
};

} // namespace tesra::repo
