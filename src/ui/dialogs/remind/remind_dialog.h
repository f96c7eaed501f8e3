#pragma once

#include "widgets/modal_frame.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <functional>
#include <optional>

class QCalendarWidget;
class QScrollArea;
class QVBoxLayout;

namespace tesra {
class Clock;
}
namespace tesra::widgets {
class PrimaryButton;
class TextLabel;
} // namespace tesra::widgets

namespace tesra::ui::dialogs {

class ChoiceButton;

// One pending reminder: its id and its time in epoch milliseconds.
struct PendingReminder {
    qint64 id = 0;
    qint64 remindAtMs = 0;
    friend bool operator==(const PendingReminder&, const PendingReminder&) = default;
};

// Schedules a reminder for one item on a month calendar and a 12-hour clock, and lists the item's pending
// reminders with a remove button each. It holds no reminders itself: Set and remove go to the host.
class RemindDialog final : public widgets::ModalFrame {
    Q_OBJECT
public:
    struct Options {
        QString itemTitle;
        QList<PendingReminder> existing;
        std::function<void(qint64 remindAtMs)> onSet;
        std::function<void(qint64 id)> onClear;
        std::function<void()> onClose;
    };

    RemindDialog(Options options, const Clock& clock, QWidget* parent = nullptr);

    // The host read the pending reminders again (after a remove).
    void setExisting(const QList<PendingReminder>& existing);

    // The time first proposed when opened at `now`: an hour ahead, the minute rounded up to a multiple of five.
    [[nodiscard]] static QDateTime defaultTime(const QDateTime& now);

    [[nodiscard]] QDate day() const { return m_day; }
    [[nodiscard]] int hour24() const { return m_hour24; }
    [[nodiscard]] int minute() const { return m_minute; }
    // The chosen day and time in local time; invalid for a time the zone skips.
    [[nodiscard]] QDateTime resolved() const;
    // The chosen time lies ahead, as of the last rebuild.
    [[nodiscard]] bool valid() const { return m_valid; }

    void setDay(const QDate& day);
    void stepHour(int direction);
    void stepMinute(int direction);
    void setPm(bool pm);

    static constexpr int kWidth = 340;
    static constexpr int kDaysAhead = 365;
    static constexpr int kMaxHeight = 720;

    [[nodiscard]] QSize sizeHint() const override;
    // The height is the natural one (`sizeHint`), not one derived from the width: the middle scrolls.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }

private:
    void rebuild();
    void set();

    QString m_itemTitle;
    QList<PendingReminder> m_existing;
    std::function<void(qint64)> m_onSet;
    std::function<void(qint64)> m_onClear;
    std::function<void()> m_onClose;
    const Clock& m_clock;

    QDate m_day;
    int m_hour24 = 0;
    int m_minute = 0;
    bool m_valid = false;

    QScrollArea* m_scroll = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    widgets::TextLabel* m_hourValue = nullptr;
    widgets::TextLabel* m_minuteValue = nullptr;
    ChoiceButton* m_am = nullptr;
    ChoiceButton* m_pm = nullptr;
    QWidget* m_scheduled = nullptr;
    QVBoxLayout* m_scheduledRows = nullptr;
    QList<QWidget*> m_rows;
    widgets::TextLabel* m_when = nullptr;
    widgets::PrimaryButton* m_setButton = nullptr;
};

} // namespace tesra::ui::dialogs
