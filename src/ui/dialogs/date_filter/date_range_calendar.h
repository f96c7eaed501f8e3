#pragma once

#include "models/date_range.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;

namespace tesra {
class Clock;
}
namespace tesra::widgets {
class GhostButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::dialogs {

class DayCell;

// A month calendar for choosing a range of local days: Monday first, days after today shown but not
// choosable, any month reachable. The first tap starts a range, a second one ends it (or starts it, when
// earlier), a third starts anew. Apply hands over [start of the first day, start of the day after the last).
class DateRangeCalendar final : public QWidget {
    Q_OBJECT
public:
    DateRangeCalendar(std::optional<models::DateRange> initial, std::function<void(models::DateRange)> onApply,
                      std::function<void()> onCancel, const Clock& clock, QWidget* parent = nullptr);

    [[nodiscard]] QDate month() const { return m_month; }
    [[nodiscard]] std::optional<QDate> start() const { return m_start; }
    [[nodiscard]] std::optional<QDate> end() const { return m_end; }

    void tapDay(const QDate& day);
    void showPreviousMonth();
    void showNextMonth();
    void apply();

    // The month's cells in rows of seven: none for a blank.
    [[nodiscard]] static QList<std::optional<QDate>> monthCells(const QDate& firstOfMonth);
    // The epoch-seconds range of the local days `first` to `last`, both included.
    [[nodiscard]] static std::optional<models::DateRange> dayRange(const QDate& first, const QDate& last);

    static constexpr int kCell = 34;

private:
    void rebuild();

    std::function<void(models::DateRange)> m_onApply;
    std::function<void()> m_onCancel;
    const Clock& m_clock;
    QDate m_month;
    std::optional<QDate> m_start;
    std::optional<QDate> m_end;

    widgets::TextLabel* m_title = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<QWidget*> m_cells;
    widgets::GhostButton* m_apply = nullptr;
};

} // namespace tesra::ui::dialogs
