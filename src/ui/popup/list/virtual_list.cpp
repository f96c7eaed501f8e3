/*
 * Shows a long list through a small pool of row widgets placed by the scroll bar's value. A new
 * count, a resize or a scroll ends in layoutRows, which works out the rows in view, recycles the
 * widgets that left and binds those that enter. The range has to be updated before the layout,
 * since changing it can move the offset that the layout reads.
 */
#include "ui/popup/list/virtual_list.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <algorithm>

namespace tesra::ui {

VirtualList::VirtualList(Shape shape, MakeRow make, BindRow bind, QWidget* parent)
    : QAbstractScrollArea(parent), m_shape(shape), m_make(std::move(make)), m_bind(std::move(bind)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(m_shape.rowHeight / 2);
}

void VirtualList::setFooter(QWidget* footer, int height) {
    // The previous footer is destroyed at once, so the new one must be a different widget. It
    // stays hidden until a layout finds it in view.
    delete m_footer;
    m_footer = footer;
    m_footerHeight = height;
    if (m_footer) {
        m_footer->setParent(viewport());
        m_footer->hide();
    }
}

void VirtualList::setRows(int count, bool footer) {
    m_count = std::max(0, count);
    m_footerShown = footer && m_footer;
    updateRange();
    layoutRows(true);
}

void VirtualList::rebindAll() { layoutRows(true); }

void VirtualList::discardRows() {
    // The widgets are deleted immediately, so both containers must be emptied before the layout
    // looks in them. The count is untouched, and the rows in view are made afresh.
    qDeleteAll(m_shown);
    qDeleteAll(m_spare);
    m_shown.clear();
    m_spare.clear();
    layoutRows(true);
}

QList<int> VirtualList::shownRows() const {
    // A hash has no order of its own, hence the sort.
    QList<int> rows = m_shown.keys();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int VirtualList::offset() const { return verticalScrollBar()->value(); }
int VirtualList::maxOffset() const { return verticalScrollBar()->maximum(); }
int VirtualList::viewportHeight() const { return viewport()->height(); }

void VirtualList::jumpTo(int offset) { verticalScrollBar()->setValue(std::clamp(offset, 0, maxOffset())); }

void VirtualList::holdRows(int dy) {
    if (dy == 0) return;
    // Example: 300 px of rows in a 400 px viewport, at offset 0 with dy 40. The target is 40, the
    // room 40 + 400 - 300 = 140 and the new maximum 300 + 140 - 400 = 40, just enough. The range
    // is set before the value because the bar limits a value to its range.
    const int target = std::max(0, offset() + dy);
    m_room = std::max(0, target + viewportHeight() - rowsHeight());
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewportHeight());
    bar->setRange(0, std::max(0, rowsHeight() + m_room - viewportHeight()));
    bar->setValue(target);
    layoutRows(false);
}

int VirtualList::rowsHeight() const {
    return 2 * m_shape.insetY + m_count * m_shape.rowHeight + (m_footerShown ? m_footerHeight : 0);
}

// Can shrink the room but never enlarge it, as the old room is the upper limit.
void VirtualList::updateRange() {
    // Room kept for the rows' place shrinks to what the current offset still needs.
    m_room = std::clamp(offset() + viewportHeight() - rowsHeight(), 0, m_room);
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(viewportHeight());
    bar->setRange(0, std::max(0, rowsHeight() + m_room - viewportHeight()));
}

void VirtualList::layoutRows(bool rebind) {
    const int h = m_shape.rowHeight;
    const int top = offset();
    const int bottom = top + viewportHeight();
    int first = 0, last = -1;
    if (m_count > 0 && viewportHeight() > 0) {
        // With 84 px rows, no inset, top 100 and a 400 px viewport, first is 100 / 84 = 1 and last
        // is 500 / 84 = 5. An empty list or viewport keeps last at -1, so every shown widget
        // becomes a spare.
        first = std::clamp((top - m_shape.insetY) / h, 0, m_count - 1);
        last = std::clamp((bottom - m_shape.insetY) / h, 0, m_count - 1);
    }
    // Rows that left the view become spares; rows still in view keep their widget, so hover and press state
    // survive scrolling.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->hide();
            m_spare.append(it.value());
            it = m_shown.erase(it);
        } else {
            ++it;
        }
    }
    const int width = viewport()->width() - 2 * m_shape.insetX;
    for (int index = first; index <= last; ++index) {
        QWidget* row = m_shown.value(index);
        const bool fresh = !row;
        if (fresh) {
            row = m_spare.isEmpty() ? m_make(viewport()) : m_spare.takeLast();
            m_shown.insert(index, row);
        }
        row->setGeometry(m_shape.insetX, m_shape.insetY + index * h - top, width, h);
        // A recycled widget still carries another row's content, so it is bound even when no
        // rebind was asked for, and before it is shown.
        if (fresh || rebind) m_bind(row, index);
        row->show();
    }
    if (m_footer) {
        const int footerTop = m_shape.insetY + m_count * h - top;
        const bool inView = m_footerShown && footerTop < viewportHeight() && footerTop + m_footerHeight > 0;
        if (inView) m_footer->setGeometry(m_shape.insetX, footerTop, width, m_footerHeight);
        m_footer->setVisible(inView);
    }
    emit laidOut();
}

// The deltas are not needed: the layout reads the new offset from the bar. Listeners get laidOut
// before scrolled.
void VirtualList::scrollContentsBy(int, int) {
    layoutRows(false);
    emit scrolled();
}

void VirtualList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
    layoutRows(false);
}

void VirtualList::keyPressEvent(QKeyEvent* event) {
    // Arrows, paging and typing belong to the window's key table, not to scrolling.
    event->ignore();
}

} // namespace tesra::ui
