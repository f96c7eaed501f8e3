/*
 * Answers questions about screens and the mouse pointer from Qt's current state, asking afresh on
 * each call, so a changed display layout shows up in the next answer.
 */
#include "app/window/display_geometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace tesra::app {
namespace {

// A display that reports no visible area is taken whole.
WorkArea workAreaOf(const QScreen& screen) {
    // Excludes space the system reserves, such as a taskbar. Positions are in virtual desktop
    // coordinates, so a second display may start at (1920, 0).
    const QRect visible = screen.availableGeometry();
    const QRect whole = screen.geometry();
    return {visible.isValid() ? visible.topLeft() : QPoint(0, 0), visible.isValid() ? visible.size() : whole.size()};
}

} // namespace

QtDisplayGeometry::QtDisplayGeometry(std::function<bool()> compositing) : m_compositing(std::move(compositing)) {}

// An empty callback counts as no compositing; calling it would throw.
bool QtDisplayGeometry::compositing() const { return m_compositing && m_compositing(); }

std::optional<QPoint> QtDisplayGeometry::pointer() const {
    // Without a screen there is no meaningful pointer position to report.
    if (QGuiApplication::screens().isEmpty()) return std::nullopt;
    return QCursor::pos();
}

std::optional<WorkArea> QtDisplayGeometry::primary() const {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return workAreaOf(*screen);
}

QList<WorkArea> QtDisplayGeometry::workAreas() const {
    QList<WorkArea> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(workAreaOf(*screen));
    return areas;
}

} // namespace tesra::app
