// The picker's keyboard: the window's key table, the application-wide undo key, moving the selection, keeping
// it in view, and loading further results as the list nears its end.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "ui/coach/coach_marks.h"
#include "ui/popup/list/virtual_list.h"
#include "ui/popup/unawaited.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace tesra::ui {

namespace {

// Ctrl on Linux, Command on macOS (Qt reports it as Control there) and the Super key both count.
bool primaryHeld(const QKeyEvent* event) { return event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier); }

bool isUndo(const QKeyEvent* event) {
    return event->type() == QEvent::KeyPress && !event->isAutoRepeat() && event->key() == Qt::Key_Z &&
           primaryHeld(event);
}

// The text a key would type into the search: none for control characters and for keys typed with Ctrl, Alt
// or Command held (Shift is fine).
std::optional<QString> typedText(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    const QString text = event->text();
    if (text.isEmpty()) return std::nullopt;
    for (QChar c : text)
        if (c.unicode() < 32 || c.unicode() == 127) return std::nullopt;
    return text;
}

// The text without its last whole character: a surrogate pair goes at once.
QString withoutLastCharacter(const QString& text) {
    qsizetype cut = text.size() - 1;
    if (cut > 0 && text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate()) --cut;
    return text.left(cut);
}

} // namespace

bool PopupView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchBox() && event->type() == QEvent::FocusOut) {
        // Before the box handles the loss, which drops its selection.
        const QLineEdit* box = searchBox();
        m_searchSelectionLeft.reset();
        if (box->hasSelectedText())
            m_searchSelectionLeft = LeftSelection{
                .text = box->text(), .start = box->selectionStart(), .length = box->selectedText().size()};
    } else if (watched == searchBox() && event->type() == QEvent::FocusIn) {
        m_searchSelectionLeft.reset();
    }
    if (m_coach && routedToTour(watched, event)) return true;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The undo key, wherever focus is in the application, while an undo is pending.
        if (isUndo(key) && m_state.undoAction) {
            performUndo();
            return true;
        }
        // The search box sees keys only after the window's key table.
        if (watched == searchBox() && handleKey(key)) return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool PopupView::routedToTour(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::InputMethod) return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != window()) return false;
    // A button of the callout that has the focus keeps its Enter, Space and Tab; what it leaves comes back here
    // from its parent.
    const QWidget* callout = m_coach->callout();
    if (widget == callout || callout->isAncestorOf(widget)) return false;
    // The tour lies over the whole window: nothing reaches the search box or the list under it, not even a key
    // the tour has no use for.
    if (type == QEvent::KeyPress) m_coach->takeKey(static_cast<QKeyEvent*>(event));
    return true;
}

void PopupView::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control left: a focused button or chip has had Enter and Space already.
    if (handleKey(event))
        event->accept();
    else
        event->ignore();
}

bool PopupView::handleKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress || event->isAutoRepeat()) return false;
    const int key = event->key();
    const bool primary = primaryHeld(event);
    const bool searchFocused = searchBox()->hasFocus();
    const bool dialogOpen = dialog() != nullptr;

    if (key == Qt::Key_Escape && m_state.menuTarget) {
        closeMenu();
        return true;
    }
    if (key == Qt::Key_Escape && m_state.syncInfoTarget) {
        closeSyncInfo();
        return true;
    }
    // With the search box focused, Ctrl+A falls through so the box selects its own text.
    if (key == Qt::Key_A && primary && !searchFocused && !dialogOpen) {
        selectAll();
        return true;
    }
    if (key == Qt::Key_K && primary && !dialogOpen) {
        if (m_state.selected < m_results.size()) promote(m_results[m_state.selected]);
        return true;
    }
    if (key == Qt::Key_F && primary && !dialogOpen) {
        searchBox()->selectAll();
        searchBox()->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    if (dialogOpen) {
        if (key != Qt::Key_Escape) return false;
        setDialog(nullptr);
        return true;
    }
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        move(key == Qt::Key_Down ? 1 : -1);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_state.selected < m_results.size()) copy(m_results[m_state.selected]);
        return true;
    }
    if (key != Qt::Key_Escape) return editSearchFromList(event);

    if (!m_state.selection.isEmpty()) {
        m_state.selection.clear();
        requestRefresh();
    } else if (m_host.onClose) {
        m_host.onClose();
    }
    return true;
}

bool PopupView::editSearchFromList(QKeyEvent* event) {
    QLineEdit* box = searchBox();
    if (box->hasFocus()) return false;
    QString text = box->text();
    qsizetype caret = 0;
    if (event->key() == Qt::Key_Backspace) {
        if (text.isEmpty()) return false;
        // From the list, Backspace takes the last character wherever the box's caret was.
        text = withoutLastCharacter(text);
        caret = text.size();
    } else {
        const std::optional<QString> typed = typedText(event);
        if (!typed) return false;
        qsizetype at = box->cursorPosition();
        qsizetype length = 0;
        if (box->hasSelectedText()) {
            at = box->selectionStart();
            length = box->selectedText().size();
        } else if (m_searchSelectionLeft && m_searchSelectionLeft->text == text) {
            at = m_searchSelectionLeft->start;
            length = m_searchSelectionLeft->length;
        }
        at = std::clamp<qsizetype>(at, 0, text.size());
        text.replace(at, length, *typed);
        caret = at + typed->size();
    }
    m_searchSelectionLeft.reset();
    box->setText(text);
    box->setCursorPosition(int(caret));
    box->setFocus(Qt::OtherFocusReason);
    onSearchChanged(text);
    return true;
}

void PopupView::selectAll() {
    if (m_results.isEmpty()) return;
    for (const models::Tesra& item : m_results)
        m_state.selection.add(item);
    requestRefresh();
}

void PopupView::move(int step) {
    const int n = int(m_results.size());
    if (n == 0) return;
    m_state.selected = std::clamp(m_state.selected + step, 0, n - 1);
    requestRefresh();
    if (isMini()) {
        scrollMiniToSelected();
        if (m_state.selected >= n - kMiniPagingRows && repo() && repo()->hasMore()) loadMore();
    } else {
        // The full list pages through onScroll when the jump brings it near its end.
        scrollListToSelected();
    }
}

void PopupView::scrollListToSelected() {
    const int top = m_state.selected * kRowHeight;
    const int bottom = top + kRowHeight;
    if (top < m_list->offset())
        m_list->jumpTo(top);
    else if (bottom > m_list->offset() + m_list->viewportHeight())
        m_list->jumpTo(bottom - m_list->viewportHeight());
}

void PopupView::scrollMiniToSelected() {
    const int top = m_state.selected * kMiniRowHeight + kMiniInsetY;
    const int bottom = top + kMiniRowHeight;
    if (top < m_miniList->offset())
        m_miniList->jumpTo(top - kMiniInsetY);
    else if (bottom > m_miniList->offset() + m_miniList->viewportHeight())
        m_miniList->jumpTo(bottom - m_miniList->viewportHeight() + kMiniInsetY);
}

void PopupView::onScroll() {
    VirtualList* list = isMini() ? m_miniList : m_list;
    if (list->count() == 0 || !repo() || !repo()->hasMore()) return;
    if (list->offset() >= list->maxOffset() - kPagingDistance) loadMore();
}

void PopupView::loadMore() {
    // One page at a time: a scroll that nears the end again while a page is on its way asks for nothing.
    if (m_loadingMore || !repo()) return;
    m_loadingMore = true;
    runLoadMore();
}

QCoro::Task<void> PopupView::runLoadMore() {
    QPointer<PopupView> self(this);
    co_await unawaited(repo()->loadMore());
    if (!self) co_return;
    m_loadingMore = false;
    requestRefresh();
}

} // namespace tesra::ui
