// The window's item actions: what the rows, the keys and the header call. Copying, keeping, the row click and
// the undo key's undo are here; the rest are the entry points the picker's item actions (the row menu, delete
// with undo, the editor and the other dialogs, the sync popover) fill in.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "platform/system/app_activation.h"
#include "ui/popup/popup_glyphs.h"
#include "ui/popup/unawaited.h"
#include "widgets/shard_painter.h"
#include "widgets/toast_queue.h"

#include <QPainter>

namespace tesra::ui {

using models::Tesra;
using widgets::ToastSeverity;

QCoro::Task<void> PopupView::copy(Tesra item) {
    QPointer<PopupView> self(this);
    co_await unawaited(repo()->putOnClipboard(item));
    if (!self) co_return;
    m_toasts->show(widgets::ToastMsg{.text = item.kind == models::Kind::photo ? QStringLiteral("Image copied")
                                                                              : QStringLiteral("Copied to clipboard"),
                                     .severity = ToastSeverity::success,
                                     .icon = PopupGlyphs::check});
    if (m_host.onPicked)
        co_await m_host.onPicked();
    else if (m_host.onClose)
        m_host.onClose();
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
    if (keep && repo()->promotionSound() && m_services.feedback) {
        // Only keeping plays the sound; the window does not wait for it.
        [](platform::HostFeedback* feedback) -> QCoro::Task<void> {
            co_await feedback->playPromotionSound();
        }(m_services.feedback);
    }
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
    requestRefresh();
}

void PopupView::openSyncInfo(SyncInfoTarget target) {
    m_state.syncInfoTarget = std::move(target);
    requestRefresh();
}

widgets::ToastHandle PopupView::offerUndo(widgets::ToastMsg toast, std::function<void()> undo) {
    QPointer<PopupView> self(this);
    toast.actionLabel = QStringLiteral("Undo");
    toast.onAction = [self] {
        if (self) self->performUndo();
    };
    auto handle = std::make_shared<const widgets::ToastMsg>(std::move(toast));
    m_state.undoAction = std::move(undo);
    m_state.undoToast = handle;
    m_toasts->show(handle);
    return handle;
}

void PopupView::performUndo() {
    const auto action = std::exchange(m_state.undoAction, nullptr);
    const auto toast = std::exchange(m_state.undoToast, nullptr);
    if (toast) m_toasts->dismiss(toast);
    if (action) action();
}

// Entry points of the picker's item actions.
void PopupView::edit(const Tesra&) {}
void PopupView::expandAndEdit(const Tesra&) {}
void PopupView::deleteItem(const Tesra&) {}
void PopupView::openLink(const Tesra&) {}
void PopupView::openFile(const Tesra&) {}
void PopupView::download(const Tesra&) {}
void PopupView::compose() {}
void PopupView::openTags() {}
void PopupView::openSyncIssues() {}
void PopupView::openAnnotate(const EditRequest&) {}

} // namespace tesra::ui
