// The window's floating layers above the column: the row menu with its "Copy as" page and the sync popover of
// one refused item. Each lives while its record in the state is set; the layer behind its card takes every
// click elsewhere and only closes it.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "ui/coach/coach_marks.h"
#include "ui/popup/layers/dialog_layer.h"
#include "ui/popup/layers/overlay_layer.h"
#include "ui/popup/menu/row_menu.h"
#include "ui/popup/popup_glyphs.h"
#include "ui/popup/sync/sync_popover.h"
#include "util/time/clock.h"
#include "widgets/toast_stack.h"

namespace tesra::ui {

using models::Tesra;
using widgets::ToastSeverity;

namespace {

// Takes a layer down; it may be running the very click that closed it, so it goes once that returns.
void discard(OverlayLayer*& layer) {
    if (!layer) return;
    layer->hide();
    layer->deleteLater();
    layer = nullptr;
}

} // namespace

QWidget* PopupView::menuCard() const { return m_menuLayer ? m_menuLayer->card() : nullptr; }
QWidget* PopupView::popoverCard() const { return m_popoverLayer ? m_popoverLayer->card() : nullptr; }

void PopupView::stackLayers() {
    // Bottom to top over the column: the dialog slot, the row menu, the sync popover, the toasts, the tour.
    m_dialogLayer->raise();
    if (m_menuLayer) m_menuLayer->raise();
    if (m_popoverLayer) m_popoverLayer->raise();
    m_toastStack->raise();
    if (m_coach) m_coach->raise();
}

void PopupView::refreshLayers() {
    if (m_state.menuTarget && !isMini()) {
        if (!m_menuLayer) {
            m_menuLayer = new OverlayLayer([this] { closeMenu(); }, this);
            m_menuLayer->setObjectName(QStringLiteral("menuLayer"));
            m_menuLayer->show();
            stackLayers();
            m_menuStale = true;
        }
        const auto* shown = qobject_cast<RowMenu*>(m_menuLayer->card());
        if (m_menuStale || !shown || shown->copyAsPage() != m_state.copyAsOpen) buildMenu();
    } else {
        discard(m_menuLayer);
    }

    // A refusal that cleared while its popover was open closes the popover rather than show stale text.
    const std::optional<sync::SyncRejection> rejection =
        m_state.syncInfoTarget ? repo()->syncRejection(m_state.syncInfoTarget->item) : std::nullopt;
    if (m_state.syncInfoTarget && !rejection) m_state.syncInfoTarget.reset();
    if (rejection && !isMini()) {
        if (!m_popoverLayer) {
            m_popoverLayer = new OverlayLayer([this] { closeSyncInfo(); }, this);
            m_popoverLayer->setObjectName(QStringLiteral("popoverLayer"));
            m_popoverLayer->show();
            stackLayers();
            m_popoverStale = true;
        }
        if (m_popoverStale) buildPopover(*rejection);
    } else {
        discard(m_popoverLayer);
    }
}

void PopupView::buildMenu() {
    const MenuTarget& target = *m_state.menuTarget;
    const Tesra item = target.item;
    const QList<MenuEntry> entries = rowMenuEntries(item, target.atPointer, repo()->reminders(),
                                                    repo()->tesraSync(item) == sync::TesraSync::blocked);
    auto* menu = new RowMenu(item, entries, m_state.copyAsOpen,
                             {.onEntry = [this, item](MenuEntry entry) { chooseMenuEntry(entry, item); },
                              .onCopyAs = [this, item](models::TextTransform form) { copyAs(item, form); },
                              .onBack =
                                  [this] {
                                      m_state.copyAsOpen = false;
                                      requestRefresh();
                                  }});
    const int height = rowMenuHeight(int(entries.size()), m_state.copyAsOpen);
    const int width = menu->minimumWidth();
    const QPoint origin = menuOrigin(m_menuLayer->toLocal(target.anchor), target.atPointer, height, size(), width);
    menu->setGeometry(QRect(origin, QSize(width, height)));
    m_menuLayer->setCard(menu);
    m_menuStale = false;
}

void PopupView::closeMenu() {
    m_state.menuTarget.reset();
    m_state.copyAsOpen = false;
    requestRefresh();
}

void PopupView::chooseMenuEntry(MenuEntry entry, const Tesra& item) {
    if (entry == MenuEntry::copyAs) {
        // The menu stays open on its second page.
        m_state.copyAsOpen = true;
        requestRefresh();
        return;
    }
    closeMenu();
    switch (entry) {
    case MenuEntry::copy:
        copy(item);
        break;
    case MenuEntry::edit:
        edit(item);
        break;
    case MenuEntry::keep:
        promote(item);
        break;
    case MenuEntry::share:
        share(item);
        break;
    case MenuEntry::remind:
        openRemind(item);
        break;
    case MenuEntry::retrySync:
        retrySync(item);
        break;
    case MenuEntry::remove:
        deleteItem(item);
        break;
    case MenuEntry::copyAs:
        break;
    }
}

QCoro::Task<void> PopupView::copyAs(Tesra item, models::TextTransform form) {
    QPointer<PopupView> self(this);
    closeMenu();
    repo::TesraRepo* r = repo();
    const std::optional<QString> text = co_await r->textOf(item);
    if (!text) co_return;
    co_await r->putTextOnClipboard(models::applyTransform(form, *text), item.isSecret());
    // The window stays open and nothing is pasted back.
    if (self)
        say(QStringLiteral("Copied as ") + models::transformLabel(form), ToastSeverity::success, PopupGlyphs::check);
}

void PopupView::retrySync(const Tesra& item) {
    repo()->retrySync(item);
    say(QStringLiteral("Retrying sync"), ToastSeverity::neutral, PopupGlyphs::refresh);
}

void PopupView::buildPopover(const sync::SyncRejection& rejection) {
    const SyncInfoTarget& target = *m_state.syncInfoTarget;
    const Tesra item = target.item;
    auto* popover = new SyncPopover(rejection, m_services.clock->nowSecs(), [this, item] {
        closeSyncInfo();
        retrySync(item);
    });
    const int height = SyncPopover::placementHeight(rejection.status);
    const QPoint origin = popoverOrigin(m_popoverLayer->toLocal(target.anchor), height, size());
    const int shownHeight =
        popover->hasHeightForWidth() ? popover->heightForWidth(kPopoverWidth) : popover->sizeHint().height();
    popover->setGeometry(QRect(origin, QSize(kPopoverWidth, shownHeight)));
    m_popoverLayer->setCard(popover);
    m_popoverStale = false;
}

void PopupView::closeSyncInfo() {
    m_state.syncInfoTarget.reset();
    requestRefresh();
}

} // namespace tesra::ui
