// The window's actions on one item: copy, keep, delete with undo, the row click, opening its file or link and
// saving its file. The dialogs the actions open are in popup_view_dialogs.cpp.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "models/files/item_files.h"
#include "platform/system/app_activation.h"
#include "ui/popup/popup_glyphs.h"
#include "ui/popup/unawaited.h"
#include "widgets/confirm_dialog.h"
#include "widgets/shard_painter.h"
#include "widgets/toast_queue.h"

#include <QPainter>

namespace tesra::ui {

using models::Tesra;
using widgets::ToastSeverity;

void PopupView::say(const QString& text, ToastSeverity severity, widgets::Glyph icon) {
    m_toasts->show(widgets::ToastMsg{.text = text, .severity = severity, .icon = icon});
}

QCoro::Task<void> PopupView::copy(Tesra item) {
    QPointer<PopupView> self(this);
    co_await unawaited(repo()->putOnClipboard(item));
    if (!self) co_return;
    say(item.kind == models::Kind::photo ? QStringLiteral("Image copied") : QStringLiteral("Copied to clipboard"),
        ToastSeverity::success, PopupGlyphs::check);
    if (m_host.onPicked)
        co_await m_host.onPicked();
    else if (m_host.onClose)
        m_host.onClose();
}

void PopupView::playPromotionSound() {
    if (!m_services.feedback || !repo()->promotionSound()) return;
    // The window does not wait for the sound.
    [](platform::HostFeedback* feedback) -> QCoro::Task<void> {
        co_await feedback->playPromotionSound();
    }(m_services.feedback);
}

QCoro::Task<void> PopupView::promote(Tesra item) {
    QPointer<PopupView> self(this);
    const bool keep = !item.promoted;
    co_await unawaited(repo()->promote(item, keep));
    if (!self) co_return;
    m_toasts->show(widgets::ToastMsg{
        .text = keep ? QStringLiteral("Promoted to Vault") : QStringLiteral("Removed from Vault"),
        .severity = ToastSeverity::accent,
        .icon = PopupGlyphs::gem,
        .iconBuilder =
            [](QPainter& painter, const QRectF& box, const QColor& color) {
                painter.save();
                painter.translate(box.topLeft());
                widgets::shard::paint(painter, box.size(), color, true);
                painter.restore();
                return true;
            },
    });
    // Only keeping plays the sound.
    if (keep) playPromotionSound();
    requestRefresh();
    recomputeCollections();
}

void PopupView::rowTapped(int index, const Tesra& item, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) {
        if (m_state.selection.contains(item.uid))
            m_state.selection.remove(item.uid);
        else
            m_state.selection.add(item);
        m_state.selected = index;
    } else if (modifiers & Qt::ShiftModifier) {
        // A range from the anchor, which stays put; nothing is ever removed this way.
        const int low = std::min(m_state.selected, index);
        const int high = std::min<int>(std::max(m_state.selected, index), int(m_results.size()) - 1);
        for (int i = low; i <= high; ++i)
            m_state.selection.add(m_results[i]);
    } else {
        m_state.selected = index;
    }
    requestRefresh();
}

void PopupView::openMenu(MenuTarget target) {
    m_state.copyAsOpen = false;
    m_state.menuTarget = std::move(target);
    m_menuStale = true;
    requestRefresh();
}

void PopupView::openSyncInfo(SyncInfoTarget target) {
    m_state.syncInfoTarget = std::move(target);
    m_popoverStale = true;
    requestRefresh();
}

widgets::ToastHandle PopupView::offerUndo(widgets::ToastMsg toast, std::function<void()> undo) {
    QPointer<PopupView> self(this);
    auto offer = std::make_shared<widgets::ToastMsg>(std::move(toast));
    offer->actionLabel = QStringLiteral("Undo");
    // The toast's card takes its toast away before it runs the button, and the pending undo lapses with that
    // toast: the button then runs the undo its own toast offered. Only the newest undo's toast is ever shown, so
    // that is the undo Ctrl+Z would have run.
    offer->onAction = [self, undo, shown = std::weak_ptr<const widgets::ToastMsg>(offer)] {
        if (!self) return;
        if (self->m_state.undoToast && self->m_state.undoToast == shown.lock())
            self->performUndo();
        else if (undo)
            undo();
    };
    const widgets::ToastHandle handle = offer;
    m_state.undoAction = std::move(undo);
    const widgets::ToastHandle replaced = std::exchange(m_state.undoToast, handle);
    m_toasts->show(handle);
    // An older toast would still say "Undo" and run this newer undo: it leaves now. The new one is shown first,
    // so the queue's change does not find the pending undo without its toast.
    if (replaced) m_toasts->dismiss(replaced);
    return handle;
}

void PopupView::performUndo() {
    const auto action = std::exchange(m_state.undoAction, nullptr);
    const auto toast = std::exchange(m_state.undoToast, nullptr);
    if (toast) m_toasts->dismiss(toast);
    if (action) action();
}

Tesra PopupView::wholeOf(const Tesra& item) const {
    if (!item.contentMayBeCut() || !repo()) return item;
    return repo()->byUid(item.uid).value_or(item);
}

QCoro::Task<void> PopupView::deleteItem(Tesra item) {
    QPointer<PopupView> self(this);
    if (item.promoted) {
        // A kept item is gone for good once confirmed: it asks first and offers no undo.
        const SlotTicket t = ticket();
        place(t,
              new widgets::ConfirmDialog({.title = QStringLiteral("Delete from Vault?"),
                                          .body = QStringLiteral("This permanently removes \u201C") + item.safeTitle() +
                                                  QStringLiteral("\u201D from your vault. This can\u2019t be undone."),
                                          .confirmLabel = QStringLiteral("Delete"),
                                          .danger = true,
                                          .onConfirm =
                                              [t, item] {
                                                  if (PopupView* view = t.live()) {
                                                      view->setDialog(nullptr);
                                                      view->deleteKept(item);
                                                  }
                                              },
                                          .onCancel = t.closer()}));
        co_return;
    }
    repo::TesraRepo* r = repo();
    // Read before it goes: the undo puts the whole text back.
    const Tesra deleted = wholeOf(item);
    const std::optional<QByteArray> bytes = co_await r->snapshotBlob(item);
    co_await r->deleteItem(item);
    if (!self) co_return;
    offerUndo({.text = QStringLiteral("Deleted"),
               .severity = ToastSeverity::neutral,
               .icon = PopupGlyphs::trash,
               .duration = std::chrono::seconds(5)},
              [self, r, deleted, bytes] {
                  if (self) self->restoreDeleted(r, {{deleted, bytes}});
              });
    requestRefresh();
    recomputeCollections();
}

QCoro::Task<void> PopupView::deleteKept(Tesra item) {
    QPointer<PopupView> self(this);
    co_await repo()->deleteItem(item);
    if (!self) co_return;
    say(QStringLiteral("Removed from Vault"), ToastSeverity::neutral, PopupGlyphs::trash);
    requestRefresh();
    recomputeCollections();
}

QCoro::Task<void> PopupView::restoreDeleted(repo::TesraRepo* r, QList<DeletedItem> deleted) {
    QPointer<PopupView> self(this);
    for (const DeletedItem& d : deleted)
        co_await r->restore(d.item, d.bytes);
    if (!self) co_return;
    if (isVisible()) requestRefresh();
    recomputeCollections();
}

QCoro::Task<void> PopupView::openFile(Tesra item) {
    QPointer<PopupView> self(this);
    repo::TesraRepo* r = repo();
    bool opened = false;
    if (m_services.fileOpener) {
        try {
            opened = co_await files::openTesraExternally(*r, *m_services.fileOpener, item);
        } catch (const files::ItemFileError&) {
            // A view copy that cannot be written is a file that did not open.
        }
    }
    if (!self) co_return;
    if (opened) {
        if (m_host.onClose) m_host.onClose();
    } else if (isVisible()) {
        say(files::blobUnavailableMessage(*r, item), ToastSeverity::warning, PopupGlyphs::alert);
    }
}

void PopupView::openLink(const Tesra& item) {
    const std::optional<QString> link = item.firstUrl();
    if (!link) return;
    const QUrl url(*link, QUrl::StrictMode);
    bool opened = false;
    if (url.isValid() && m_services.openUrl) {
        try {
            opened = m_services.openUrl(url);
        } catch (const std::exception&) {
        }
    }
    if (opened) {
        if (m_host.onClose) m_host.onClose();
    } else if (isVisible()) {
        say(QStringLiteral("Couldn't open link"), ToastSeverity::warning, PopupGlyphs::alert);
    }
}

QCoro::Task<void> PopupView::download(Tesra item) {
    QPointer<PopupView> self(this);
    repo::TesraRepo* r = repo();
    bool saved = false;
    try {
        const QString path = co_await files::saveBlobToDisk(*r, item);
        co_await r->putTextOnClipboard(path, false);
        saved = true;
    } catch (const std::exception&) {
        // The toast below says so; the window stays open either way.
    }
    if (!self || !isVisible()) co_return;
    if (saved)
        say(QStringLiteral("Saved \u00B7 path copied"), ToastSeverity::success, PopupGlyphs::download);
    else
        say(QStringLiteral("Couldn't save file"), ToastSeverity::warning, PopupGlyphs::alert);
}

} // namespace tesra::ui
