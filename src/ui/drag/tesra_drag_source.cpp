/*
 * Turns a left press on a result row, followed by enough movement, into a drag of the bound item.
 * A press arms the filter, a move past the platform's drag distance calls startDrag, and a release
 * or a new bind disarms it. The filter answers false throughout, so the row still receives its own
 * mouse events.
 */
#include "ui/drag/tesra_drag_source.h"

#include "data/repo/tesra_repo.h"
#include "ui/drag/drag_tracker.h"
#include "ui/drag/tesra_mime_data.h"
#include "ui/rows/result_row.h"

#include <QApplication>
#include <QDrag>
#include <QMouseEvent>

namespace tesra::ui {

TesraDragSource::TesraDragSource(ResultRow* child, repo::TesraRepo& repo, DragTracker& tracker, ExecDrag exec)
    : QObject(child), m_child(child), m_repo(&repo), m_tracker(tracker), m_exec(std::move(exec)) {
    if (!m_exec) m_exec = [](QDrag& drag, Qt::DropActions allowed) { return drag.exec(allowed, Qt::CopyAction); };
    child->installEventFilter(this);
}

void TesraDragSource::bind(models::Tesra item, bool enabled) {
    m_item = std::move(item);
    m_enabled = enabled;
    // A press made on the previous item must not start a drag of the new one.
    m_armed = false;
}

bool TesraDragSource::isDraggable() const { return m_enabled; }

bool TesraDragSource::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_child) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        m_armed = mouse->button() == Qt::LeftButton && isDraggable();
        m_pressAt = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // The distance is the sum of both axes: 6 px right and 4 px down count as 10.
        if (m_armed && (mouse->buttons() & Qt::LeftButton) &&
            (mouse->position().toPoint() - m_pressAt).manhattanLength() >= QApplication::startDragDistance())
            startDrag();
        break;
    }
    case QEvent::MouseButtonRelease:
        m_armed = false;
        break;
    default:
        break;
    }
    return false;
}

void TesraDragSource::startDrag() {
    // Disarmed first, so that moves arriving while the drag runs cannot start a second one.
    m_armed = false;
    if (!m_repo || !m_child) return;
    m_child->cancelPress();
    auto* drag = new QDrag(m_child);
    drag->setMimeData(new TesraMimeData(m_item, *m_repo));
    drag->setPixmap(m_child->grab());
    // The pixmap is the row itself, so the press position keeps it under the cursor where it was
    // grabbed.
    drag->setHotSpot(m_pressAt);
    const quint64 ticket = m_tracker.begin();
    m_exec(*drag, Qt::CopyAction);
    m_tracker.end(ticket);
}

} // namespace tesra::ui
