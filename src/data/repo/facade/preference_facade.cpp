/*
 * Answers preference reads straight from prefs() and sends the few writes through settings(), so
 * reading never goes through the object that saves. The writing methods are coroutines without a
 * co_await: QCoro runs them at once, and the setter has returned before the caller gets the task.
 */
#include "data/repo/facade/preference_facade.h"

#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"

namespace tesra::repo {

qint64 PreferenceFacade::maxItemBytes() const { return prefs().maxItemBytes(); }
std::optional<QString> PreferenceFacade::saveDir() const { return prefs().saveDir; }
bool PreferenceFacade::reminders() const { return prefs().reminders; }
bool PreferenceFacade::pasteStackOn() const { return prefs().pasteStackOn; }
bool PreferenceFacade::promotionSound() const { return prefs().promotionSound; }
bool PreferenceFacade::multiCombine() const { return prefs().multiCombine; }
QString PreferenceFacade::keepHotkeyLabel() const { return prefs().keepHotkeyLabel(); }

bool PreferenceFacade::coachMarksSeen() const { return prefs().coachMarksSeen; }

// One-way: there is no counterpart here that sets the flag back to unseen.
QCoro::Task<void> PreferenceFacade::markCoachMarksSeen() {
    settings().markCoachMarksSeen();
    co_return;
}

bool PreferenceFacade::keepHintShown() const { return prefs().keepHintShown; }

QCoro::Task<void> PreferenceFacade::markKeepHintShown() {
    settings().markKeepHintShown();
    co_return;
}

bool PreferenceFacade::secondVaultNoticeDismissed() const { return prefs().secondVaultNoticeDismissed; }

QCoro::Task<void> PreferenceFacade::markSecondVaultNoticeDismissed() {
    settings().markSecondVaultNoticeDismissed();
    co_return;
}

bool PreferenceFacade::addPhoneNudgeShown() const { return prefs().addPhoneNudgeShown; }

QCoro::Task<void> PreferenceFacade::markAddPhoneNudgeShown() {
    settings().markAddPhoneNudgeShown();
    co_return;
}

// Gives the stored time as it is, without comparing it with the clock, so deciding whether the
// snooze is over falls to the caller.
qint64 PreferenceFacade::syncNudgeSnoozedUntil() const { return prefs().syncNudgeSnoozedUntil; }

// The value is handed on unconverted, and its name gives seconds, whereas addReminder names its
// time in milliseconds.
QCoro::Task<void> PreferenceFacade::snoozeSyncNudge(qint64 untilSecs) {
    settings().snoozeSyncNudge(untilSecs);
    co_return;
}

} // namespace tesra::repo
