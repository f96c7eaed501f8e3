/*
 * Reads go straight to the preferences the store holds, and writes go through its settings object.
 * The two paths meet in the store, so a flag marked here is read back through the same store.
 * Nothing is copied or cached in between.
 */
#include "data/repo/parts/preference_answers.h"

#include "data/prefs/preference_settings.h"
#include "data/prefs/preferences.h"
#include "data/repo/preference_store.h"

namespace tesra::repo {

// This limit and the hotkey label below come from methods of the preferences, while the other
// reads return a field as it stands.
qint64 PreferenceAnswers::maxItemBytes() const { return m_store.prefs().maxItemBytes(); }
std::optional<QString> PreferenceAnswers::saveDir() const { return m_store.prefs().saveDir; }
bool PreferenceAnswers::reminders() const { return m_store.prefs().reminders; }
bool PreferenceAnswers::pasteStackOn() const { return m_store.prefs().pasteStackOn; }
bool PreferenceAnswers::promotionSound() const { return m_store.prefs().promotionSound; }
bool PreferenceAnswers::multiCombine() const { return m_store.prefs().multiCombine; }
QString PreferenceAnswers::keepHotkeyLabel() const { return m_store.prefs().keepHotkeyLabel(); }

bool PreferenceAnswers::coachMarksSeen() const { return m_store.prefs().coachMarksSeen; }

QCoro::Task<void> PreferenceAnswers::markCoachMarksSeen() {
    // The store hands out its preferences as const, so a change has to take the settings route,
    // which also saves and notifies.
    m_store.settings().markCoachMarksSeen();
    // The setter has already run by now; the task exists only to fit the interface, and nothing
    // suspends.
    co_return;
}

bool PreferenceAnswers::keepHintShown() const { return m_store.prefs().keepHintShown; }

QCoro::Task<void> PreferenceAnswers::markKeepHintShown() {
    m_store.settings().markKeepHintShown();
    co_return;
}

bool PreferenceAnswers::secondVaultNoticeDismissed() const { return m_store.prefs().secondVaultNoticeDismissed; }

QCoro::Task<void> PreferenceAnswers::markSecondVaultNoticeDismissed() {
    m_store.settings().markSecondVaultNoticeDismissed();
    co_return;
}

bool PreferenceAnswers::addPhoneNudgeShown() const { return m_store.prefs().addPhoneNudgeShown; }

QCoro::Task<void> PreferenceAnswers::markAddPhoneNudgeShown() {
    m_store.settings().markAddPhoneNudgeShown();
    co_return;
}

qint64 PreferenceAnswers::syncNudgeSnoozedUntil() const { return m_store.prefs().syncNudgeSnoozedUntil; }

QCoro::Task<void> PreferenceAnswers::snoozeSyncNudge(qint64 untilSecs) {
    // The value is passed on unchanged and not compared with the clock; whoever reads it back has
    // to do that.
    m_store.settings().snoozeSyncNudge(untilSecs);
    co_return;
}

} // namespace tesra::repo
