#pragma once

#include "models/reminder.h"

#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tesra {
class Clock;
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::store {
class TesraDb;
}

namespace tesra::prefs {
struct Preferences;
}

namespace tesra::repo {

// Reminders on items and the sweep that hands due ones to the app shell's notifications: 5 s after load, then
// every 45 s while reminders are on. A reminder is marked fired before the hook sees it, so a notification
// that fails is never repeated.
class ReminderSweep {
public:
    using DueHook = std::function<void(const QList<models::Reminder>&)>;
    static constexpr std::chrono::seconds kFirstDelay{5};
    static constexpr std::chrono::seconds kInterval{45};

    // `db` answers none while the store is not open. `onDue` is read at every sweep, so the shell may install
    // it (or clear it) at any time; while it is unset nothing is swept.
    ReminderSweep(std::function<store::TesraDb*()> db, const prefs::Preferences& prefs, Clock& clock,
                  TimerSource& timers, const DueHook& onDue);
    ~ReminderSweep();

    std::optional<qint64> addReminder(const QString& uid, qint64 remindAtMs);
    void clearReminder(qint64 id);
    [[nodiscard]] QList<models::Reminder> remindersFor(const QString& uid) const;

    // At load: the first sweep 5 s later, when reminders are still on by then.
    void startAfterLoad();
    // After the preference changed: on sweeps at once and then periodically, off stops the sweep.
    void follow(bool on);
    void sweep();
    [[nodiscard]] bool running() const;

private:
    void start();
    void stop();

    std::function<store::TesraDb*()> m_db;
    const prefs::Preferences& m_prefs;
    Clock& m_clock;
    TimerSource& m_timers;
    const DueHook& m_onDue;
    std::unique_ptr<TimerHandle> m_delayed;
    std::unique_ptr<TimerHandle> m_timer;
};

} // namespace tesra::repo
