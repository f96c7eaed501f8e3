#pragma once

#include "models/date_range.h"
#include "widgets/modal_frame.h"

#include <functional>
#include <optional>

namespace tesra {
class Clock;
}
namespace tesra::widgets {
class TextLabel;
}

namespace tesra::ui::dialogs {

class DateRangeCalendar;

// Narrows the picker's history to a time window: four presets read through the date-phrase parser when tapped,
// a custom range on a month calendar, or no filter. Its only output is `onPick` (a range or none, a preset's
// label or none); it never closes itself.
class DateFilterSheet final : public widgets::ModalFrame {
    Q_OBJECT
public:
    using PickFn = std::function<void(std::optional<models::DateRange> range, std::optional<QString> label)>;

    DateFilterSheet(std::optional<models::DateRange> initial, PickFn onPick, std::function<void()> onClose,
                    const Clock& clock, QWidget* parent = nullptr);

    // Shows the calendar (a new one, from the initial window) or goes back to the presets.
    void setCustom(bool custom);
    [[nodiscard]] bool isCustom() const { return m_custom; }
    [[nodiscard]] DateRangeCalendar* calendar() const { return m_calendar; }

    static constexpr int kWidth = 320;

private:
    void pickPreset(const QString& label, const QString& phrase);

    std::optional<models::DateRange> m_initial;
    PickFn m_onPick;
    std::function<void()> m_onClose;
    const Clock& m_clock;
    bool m_custom = false;

    widgets::TextLabel* m_title = nullptr;
    QWidget* m_presets = nullptr;
    QWidget* m_calendarPage = nullptr;
    DateRangeCalendar* m_calendar = nullptr;
};

} // namespace tesra::ui::dialogs
