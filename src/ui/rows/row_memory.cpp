/*
 * Holds shown secrets and the last tap, and drops both when the watched window gets a Hide event.
 */
#include "ui/rows/row_memory.h"

#include <QEvent>

namespace tesra::ui {

void RowMemory::forgetOnHide(QWidget* window) {
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (window) window->installEventFilter(this);
}

void RowMemory::forgetAll() {
    m_lastTap.reset();
    if (m_revealed.isEmpty()) return;
    m_revealed.clear();
    emit revealsChanged();
}

void RowMemory::toggleReveal(const QString& uid) {
    // remove() returns true when the uid was in the set, so a shown secret is hidden and a hidden
    // one shown.
    if (!m_revealed.remove(uid)) m_revealed.insert(uid);
    emit revealsChanged();
}

bool RowMemory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Hide) forgetAll();
    return false;
}

} // namespace tesra::ui
