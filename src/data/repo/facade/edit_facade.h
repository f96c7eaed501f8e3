/*
 * Declares the repository's editing and tag overrides on top of the output layer, leaving one
 * hook, editor(), for a derived class to fill in.
 */
#pragma once

#include "data/repo/facade/output_facade.h"

namespace tesra::repo {

class ItemEditor;

// The layer of the desktop repository over its output: item edits and tag operations, answered by the item
// editor (which decides with the repository what follows each edit).
class EditFacade : public OutputFacade {
public:
    using OutputFacade::OutputFacade;

    // Const, yet it returns a mutable editor, so that const queries such as tagCounts can use it
    // too. The overrides ask for it on each call and get a reference, so the editor must exist
    // before any of them runs.
    [[nodiscard]] virtual ItemEditor& editor() const = 0;

    // Taken by value because a coroutine keeps its own copies of such parameters, while a
    // reference could outlive what it refers to.
    QCoro::Task<void> updateMeta(Tesra item, QStringList userTags, std::optional<QString> title,
                                 std::optional<QString> note, std::optional<QString> content,
                                 std::optional<QStringList> tags) override;
    QCoro::Task<void> promote(Tesra item, bool keep) override;
    QCoro::Task<void> deleteItem(Tesra item) override;
    QCoro::Task<void> restore(Tesra item, std::optional<QByteArray> blob) override;
    QCoro::Task<bool> createNote(QString content, QList<PickedFile> files, bool keep, std::optional<QString> title,
                                 QStringList userTags) override;
    QCoro::Task<models::AttachmentEditResult> updateAttachments(Tesra item, QList<PickedFile> added,
                                                                QSet<QString> removeIds) override;
    QCoro::Task<void> addCustomTag(QString tag) override;
    QCoro::Task<int> deleteTag(QString tag, bool userTags) override;
    QCoro::Task<int> renameTag(QString oldTag, QString newTag, bool userTags) override;
    [[nodiscard]] QHash<QString, int> tagCounts(const QStringList& tags, bool vaultOnly) const override;
    // The default is repeated because C++ picks default arguments by the static type of the call.
    [[nodiscard]] TagFrequencies tagFrequencies(bool vaultOnly = false) const override;
};

} // namespace tesra::repo
