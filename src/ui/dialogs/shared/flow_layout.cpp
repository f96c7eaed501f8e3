/*
 * Wraps items into lines. One routine, arrange, does both the measuring for heightForWidth and the
 * placing for setGeometry, so the two break lines alike at the same width. Items that report
 * themselves empty, such as hidden widgets, take no room and no spacing. The layout owns its
 * items, while the widgets in them belong to the parent widget.
 */
#include "ui/dialogs/shared/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace tesra::ui::dialogs {

FlowLayout::FlowLayout(int hSpacing, int vSpacing, QWidget* parent)
    : QLayout(parent), m_hSpacing(hSpacing), m_vSpacing(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    QLayoutItem* item = m_items.takeAt(index);
    invalidate();
    return item;
}

void FlowLayout::insertWidget(int index, QWidget* widget) {
    // Gives the widget the layout's parent, which addWidget would otherwise do.
    addChildWidget(widget);
    m_items.insert(std::clamp<qsizetype>(index, 0, m_items.size()), new QWidgetItem(widget));
    invalidate();
}

int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::sizeHint() const {
    // One line of everything: the width a caller needs so that nothing wraps.
    int width = 0;
    int height = 0;
    int shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ > 0 ? m_hSpacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const {
    // The widest and the tallest item set the minimum, since each item could stand on a line of
    // its own.
    QSize size;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Placed {
        QLayoutItem* item;
        QSize size;
    };
    QList<Placed> line;
    int y = area.y();
    int x = area.x();
    int lineHeight = 0;
    // Ends a line. An item's final y depends on the tallest of its line, which is known only now:
    // an item of 20 in a line of 28 moves down by 4.
    const auto flush = [&] {
        if (apply) {
            for (const Placed& p : line) {
                const QPoint at(p.item->geometry().x(), y + (lineHeight - p.size.height()) / 2);
                p.item->setGeometry(QRect(at, p.size));
            }
        }
        line.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        QSize size = item->sizeHint();
        // An item wider than the whole line (a long tag) takes the line and is cut to it.
        size.setWidth(std::min(size.width(), std::max(1, area.width())));
        // QRect::right() is left + width - 1, hence the + 1: in a width of 100, an item starting
        // at 68 fits with 32 px and wraps with 33. The first item of a line never wraps.
        if (!line.isEmpty() && x + size.width() > area.right() + 1) {
            flush();
            y += lineHeight + m_vSpacing;
            x = area.x();
            lineHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), size)); // x kept; y settled when the line ends
        line.append({item, size});
        x += size.width() + m_hSpacing;
        lineHeight = std::max(lineHeight, size.height());
    }
    flush();
    const QMargins m = contentsMargins();
    // Two lines of 24 with a spacing of 6 give 54 plus the margins; with nothing shown, the
    // margins alone remain.
    return y + lineHeight - area.y() + m.top() + m.bottom();
}

} // namespace tesra::ui::dialogs
