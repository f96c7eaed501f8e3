#include "data/repo/output/reminder_sweep.h"

#include "data/prefs/preferences.h"
#include "data/store/tesra_db.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QLoggingCategory>

namespace tesra::repo {

namespace {
Q_LOGGING_CATEGORY(lcReminders, "tesra.repo.reminders")
}

ReminderSweep::ReminderSweep(std::function<store::TesraDb*()> db, const prefs::Preferences& prefs, Clock& clock,
                             TimerSource& timers, const DueHook& onDue)
    : m_db(std::move(db)), m_prefs(prefs), m_clock(clock), m_timers(timers), m_onDue(onDue) {}

ReminderSweep::~ReminderSweep() = default;

std::optional<qint64> ReminderSweep::addReminder(const QString& uid, qint64 remindAtMs) {
    store::TesraDb* db = m_db();
    if (!db) return std::nullopt;
    return db->addReminder(uid, remindAtMs);
}

void ReminderSweep::clearReminder(qint64 id) {
    if (store::TesraDb* db = m_db()) db->clearReminder(id);
}

QList<models::Reminder> ReminderSweep::remindersFor(const QString& uid) const {
    store::TesraDb* db = m_db();
    return db ? db->remindersFor(uid) : QList<models::Reminder>{};
}

void ReminderSweep::startAfterLoad() {
    if (!m_prefs.reminders) return;
    m_delayed = m_timers.singleShot(kFirstDelay, [this] {
        if (m_prefs.reminders) start();
    });
}

void ReminderSweep::follow(bool on) {
    if (on) {
        start();
    } else {
        stop();
    }
}

void ReminderSweep::start() {
    stop();
    m_timer = m_timers.repeating(kInterval, [this] { sweep(); });
    sweep();
}

void ReminderSweep::stop() {
    // A delayed first start that has not come yet must not turn the sweep back on.
    if (m_delayed) m_delayed->cancel();
    if (m_timer) m_timer->cancel();
    m_timer.reset();
}

bool ReminderSweep::running() const { return m_timer && m_timer->isActive(); }

void ReminderSweep::sweep() {
    store::TesraDb* db = m_db();
    if (!m_prefs.reminders || !db || !m_onDue) return;
    QList<models::Reminder> fired;
    try {
        for (const models::Reminder& reminder : db->dueReminders(m_clock.nowMs())) {
            db->markReminderFired(reminder.id);
            fired.append(reminder);
        }
    } catch (const std::exception& e) {
        // The sweep runs from a timer, where an escaping error would end the program. What was marked fired
        // will not come again, so it is still handed out; the rest waits for the next sweep.
        qCWarning(lcReminders) << "reminder sweep failed:" << e.what();
    }
    if (!fired.isEmpty()) m_onDue(fired);
}

} // namespace tesra::repo
