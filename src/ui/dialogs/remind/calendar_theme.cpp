/*
 * Colours a QCalendarWidget through three channels, since no single one reaches all its parts: a
 * style sheet, a palette, and text formats for weekends and the day-name header. An event filter
 * owned by the calendar repeats the work when the calendar is shown or the theme changes, provided
 * the colour set found for it is a different one. The colours are baked in as values, so each
 * change needs a full new pass.
 */
#include "ui/dialogs/remind/calendar_theme.h"

#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;

namespace {

// Alpha is written on the 0 to 255 scale like the other channels, so opaque black becomes "rgba(0,
// 0, 0, 255)".
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QIcon chevron(widgets::Glyph glyph, const QColor& color) {
    // At a pixel ratio of 2, 36 device pixels make an 18 by 18 drawing area, which is why the
    // glyph's rectangle below is 18 wide.
    QPixmap pixmap(QSize(36, 36));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintGlyph(p, QRectF(0, 0, 18, 18), glyph, 15, color);
    return QIcon(pixmap);
}

void apply(QCalendarWidget* calendar) {
    const TesraColors& c = TesraTheme::lookup(calendar);
    calendar->setStyleSheet(
        QStringLiteral(
            "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %3; }"
            "QCalendarWidget QToolButton { color: %1; background: transparent; border: none; border-radius: 8px;"
            " padding: 4px 6px; font-weight: 600; }"
            "QCalendarWidget QToolButton:hover { background: %2; }"
            "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }"
            "QCalendarWidget QMenu { background: %3; color: %1; }"
            "QCalendarWidget QSpinBox { color: %1; background: %4; selection-background-color: %5; }"
            "QCalendarWidget QAbstractItemView { background: %3; color: %1; selection-background-color: %5;"
            " selection-color: %6; outline: none; border: none; }"
            "QCalendarWidget QAbstractItemView:disabled { color: %7; }")
            .arg(css(c.text), css(c.ghostHover), css(c.surface), css(c.field), css(c.accent), css(c.onAccent),
                 css(c.hint)));
    // The day names' row and the navigation bar paint with the palette, not the sheet.
    QPalette palette = calendar->palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button})
        palette.setColor(role, c.surface);
    for (const auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, c.text);
    palette.setColor(QPalette::Highlight, c.accent);
    palette.setColor(QPalette::HighlightedText, c.onAccent);
    palette.setColor(QPalette::Disabled, QPalette::Text, c.hint);
    calendar->setPalette(palette);
    // Set on each child directly as well, so that a child with a palette of its own takes these
    // colours too. Only children that exist at this moment are reached.
    for (QWidget* child : calendar->findChildren<QWidget*>())
        child->setPalette(palette);
    QTextCharFormat weekday;
    weekday.setForeground(c.text);
    // QCalendarWidget gives weekends a red text format by default; this replaces it.
    for (const Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(day, weekday);
    QTextCharFormat header;
    header.setForeground(c.textMuted);
    header.setFont(TesraTheme::label(c.textMuted).font());
    calendar->setHeaderTextFormat(header);
    // The buttons are found by Qt's internal object names; if a name is not found, that button
    // just keeps its own icon.
    if (auto* previous = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_prevmonth")))
        previous->setIcon(chevron(DialogGlyphs::previousMonth, c.textSecondary));
    if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth")))
        next->setIcon(chevron(DialogGlyphs::nextMonth, c.textSecondary));
}

class CalendarTheme final : public QObject {
public:
    explicit CalendarTheme(QCalendarWidget* calendar) : QObject(calendar), m_calendar(calendar) {
        calendar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == theme::ThemeChangeEvent::eventType()) {
            // Colour sets are compared by address, not by content: a set edited in place would not
            // be noticed. The pointer starts null, so the first show applies the colours even
            // though themeCalendar() has done so already.
            const TesraColors* now = &TesraTheme::lookup(m_calendar);
            if (now != m_applied) {
                m_applied = now;
                apply(m_calendar);
            }
        }
        // The event is only observed; the calendar must still handle it.
        return false;
    }

private:
    QCalendarWidget* m_calendar;
    const TesraColors* m_applied = nullptr;
};

} // namespace

void themeCalendar(QCalendarWidget* calendar) {
    // Owned by the calendar as its QObject parent and deleted with it, so the filter's pointer
    // cannot outlive its target.
    new CalendarTheme(calendar);
    apply(calendar);
}

} // namespace tesra::ui::dialogs
