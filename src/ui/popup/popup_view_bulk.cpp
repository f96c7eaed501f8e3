// What the window does with the multi-selection: the order items are taken in, joining their texts, and the
// bulk bar's actions (copy as one text, keep, tag, delete with one undo, combine and paste, queue on the paste
// stack). Each action works on the selection as it was when the action started.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/confirm_dialog.h"

namespace tesra::ui {

using models::Tesra;
using widgets::ToastSeverity;

QList<Tesra> PopupView::selectionInDisplayOrder() const {
    QList<Tesra> picked = m_state.selection.items();
    if (picked.isEmpty()) return picked;
    // Items in the list come in list order; those that left it follow in the order they were picked.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < m_results.size(); ++i)
        position.insert(m_results[i].uid, i);
    qsizetype next = m_results.size();
    QList<std::pair<qsizetype, Tesra>> numbered;
    numbered.reserve(picked.size());
    for (const Tesra& item : picked)
        numbered.append({position.value(item.uid, next++), item});
    std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Tesra> out;
    out.reserve(numbered.size());
    for (auto& [n, item] : numbered)
        out.append(std::move(item));
    return out;
}

QCoro::Task<std::optional<PopupView::JoinedText>> PopupView::joinSelectedText(QString separator) {
    const QList<Tesra> picked = selectionInDisplayOrder();
    if (picked.isEmpty()) co_return std::nullopt;
    repo::TesraRepo* r = repo();
    QStringList texts;
    bool sensitive = false;
    for (const Tesra& item : picked) {
        if (item.kind != models::Kind::string) continue;
        const std::optional<QString> text = co_await r->textOf(item);
        if (!text || text->isEmpty()) continue;
        texts.append(*text);
        sensitive = sensitive || item.isSecret();
    }
    if (texts.isEmpty()) co_return std::nullopt;
    co_return JoinedText{.text = texts.join(separator),
                         .sensitive = sensitive,
                         .joined = int(texts.size()),
                         .skipped = int(picked.size() - texts.size())};
}

void PopupView::clearSelection() {
    m_state.selection.clear();
    requestRefresh();
}

void PopupView::cycleCombineSep() {
    const QString& sep = m_state.combineSep;
    m_state.combineSep = sep == QStringLiteral("\n")  ? QStringLiteral(" ")
                         : sep == QStringLiteral(" ") ? QStringLiteral(", ")
                                                      : QStringLiteral("\n");
    requestRefresh();
}

QCoro::Task<void> PopupView::bulkCopy() {
    QPointer<PopupView> self(this);
    // Always one item a line, whatever separator the chip shows.
    const std::optional<JoinedText> joined = co_await joinSelectedText(QStringLiteral("\n"));
    if (!self) co_return;
    if (!joined) {
        // The selection stays, so the user can change it.
        if (!m_state.selection.isEmpty())
            say(QStringLiteral("Only text items can merge"), ToastSeverity::neutral, PopupGlyphs::info);
        co_return;
    }
    co_await repo()->putTextOnClipboard(joined->text, joined->sensitive);
    if (!self) co_return;
    say(joined->skipped > 0
            ? QStringLiteral("Copied %1 text items as one (%2 skipped)").arg(joined->joined).arg(joined->skipped)
            : QStringLiteral("Copied %1 items as one").arg(joined->joined),
        ToastSeverity::success, PopupGlyphs::copy);
    clearSelection();
}

QCoro::Task<void> PopupView::bulkPromote() {
    QPointer<PopupView> self(this);
    QList<Tesra> toKeep;
    for (const Tesra& item : m_state.selection.items())
        if (!item.promoted) toKeep.append(item);
    if (toKeep.isEmpty()) {
        say(QStringLiteral("Already in your Vault"), ToastSeverity::neutral, PopupGlyphs::info);
        clearSelection();
        co_return;
    }
    repo::TesraRepo* r = repo();
    for (const Tesra& item : toKeep)
        co_await r->promote(item, true);
    if (!self) co_return;
    // One sound for the whole batch.
    playPromotionSound();
    say(QString::number(toKeep.size()) + QStringLiteral(" promoted to Vault"), ToastSeverity::success,
        PopupGlyphs::gem);
    clearSelection();
    recomputeCollections();
}

void PopupView::bulkTag() {
    if (m_state.selection.isEmpty()) return;
    const QList<Tesra> picked = m_state.selection.items();
    const SlotTicket t = ticket();
    place(t, m_services.dialogs.bulkTag({.count = int(picked.size()),
                                         .onApply =
                                             [t, picked](const QString& tag) {
                                                 if (PopupView* v = t.live()) v->applyBulkTag(picked, tag);
                                             },
                                         .onClose = t.closer()}));
}

QCoro::Task<void> PopupView::applyBulkTag(QList<Tesra> picked, QString tag) {
    QPointer<PopupView> self(this);
    setDialog(nullptr);
    repo::TesraRepo* r = repo();
    for (const Tesra& item : picked) {
        // Only user tags count: an item that has the tag among its automatic tags still gets it as its own.
        if (item.userTags.contains(tag)) continue;
        QStringList userTags = item.userTags;
        userTags.append(tag);
        // Named, not a braced temporary in the co_await, which GCC 12 can destroy twice.
        models::TesraChanges edit{.userTags = std::move(userTags)};
        co_await r->updateMeta(item, std::move(edit));
    }
    co_await r->addCustomTag(tag);
    if (!self) co_return;
    say(QStringLiteral("Tagged %1 items #%2").arg(picked.size()).arg(tag), ToastSeverity::success, PopupGlyphs::tag);
    clearSelection();
    recomputeCollections();
}

void PopupView::bulkDelete() {
    const QList<Tesra> picked = m_state.selection.items();
    if (picked.isEmpty()) return;
    const bool anyKept = std::any_of(picked.begin(), picked.end(), [](const Tesra& item) { return item.promoted; });
    if (!anyKept) {
        deleteAll(picked);
        return;
    }
    const SlotTicket t = ticket();
    place(t, new widgets::ConfirmDialog(
                 {.title = QStringLiteral("Delete %1 items?").arg(picked.size()),
                  .body = QStringLiteral("This includes items saved to your Vault. You can undo for a few seconds "
                                         "afterwards."),
                  .confirmLabel = QStringLiteral("Delete"),
                  .danger = true,
                  .onConfirm =
                      [t, picked] {
                          if (PopupView* v = t.live()) {
                              v->setDialog(nullptr);
                              v->deleteAll(picked);
                          }
                      },
                  .onCancel = t.closer()}));
}

QCoro::Task<void> PopupView::deleteAll(QList<Tesra> picked) {
    QPointer<PopupView> self(this);
    repo::TesraRepo* r = repo();
    QList<DeletedItem> deleted;
    deleted.reserve(picked.size());
    for (const Tesra& item : picked) {
        std::optional<QByteArray> bytes = co_await r->snapshotBlob(item);
        // Read before it goes: the undo puts the whole text back.
        deleted.append({wholeOf(item), std::move(bytes)});
        co_await r->deleteItem(item);
    }
    if (!self) co_return;
    // Kept items included: a bulk delete can always be undone while its toast shows.
    offerUndo({.text = QString::number(deleted.size()) + QStringLiteral(" deleted"),
               .severity = ToastSeverity::neutral,
               .icon = PopupGlyphs::trash,
               .duration = std::chrono::seconds(5)},
              [self, r, deleted] {
                  if (self) self->restoreDeleted(r, deleted);
              });
    clearSelection();
    recomputeCollections();
}

QCoro::Task<void> PopupView::combinePaste() {
    QPointer<PopupView> self(this);
    const std::optional<JoinedText> joined = co_await joinSelectedText(m_state.combineSep);
    if (!self) co_return;
    if (!joined) {
        if (!m_state.selection.isEmpty())
            say(QStringLiteral("Only text items can combine"), ToastSeverity::neutral, PopupGlyphs::info);
        co_return;
    }
    co_await repo()->putTextOnClipboard(joined->text, joined->sensitive);
    if (!self) co_return;
    // The window goes now, so the selection is emptied without a rebuild.
    m_state.selection.clear();
    if (m_host.onPicked)
        co_await m_host.onPicked();
    else if (m_host.onClose)
        m_host.onClose();
}

void PopupView::loadStack() {
    const QList<Tesra> picked = selectionInDisplayOrder();
    if (picked.isEmpty()) return;
    repo()->pushStackAll(picked);
    say(picked.size() == 1 ? QStringLiteral("1 item queued")
                           : QString::number(picked.size()) + QStringLiteral(" items queued"),
        ToastSeverity::success, PopupGlyphs::layers);
    clearSelection();
}

} // namespace tesra::ui
