#pragma once

#include "data/repo/screen_preferences.h"

namespace tesra::repo {

class PreferenceStore;

// The screens' preference reads answered from the preference file, and the one-time hints written through its
// settings, which save the file and notify: the desktop repository's part for ScreenPreferences.
class PreferenceAnswers final : public ScreenPreferences {
public:
    explicit PreferenceAnswers(PreferenceStore& store) : m_store(store) {}

    [[nodiscard]] qint64 maxItemBytes() const override;
    [[nodiscard]] std::optional<QString> saveDir() const override;
    [[nodiscard]] bool reminders() const override;
    [[nodiscard]] bool pasteStackOn() const override;
    [[nodiscard]] bool promotionSound() const override;
    [[nodiscard]] bool multiCombine() const override;
    [[nodiscard]] QString keepHotkeyLabel() const override;

    [[nodiscard]] bool coachMarksSeen() const override;
    QCoro::Task<void> markCoachMarksSeen() override;
    [[nodiscard]] bool keepHintShown() const override;
    QCoro::Task<void> markKeepHintShown() override;
    [[nodiscard]] bool secondVaultNoticeDismissed() const override;
    QCoro::Task<void> markSecondVaultNoticeDismissed() override;
    [[nodiscard]] bool addPhoneNudgeShown() const override;
    QCoro::Task<void> markAddPhoneNudgeShown() override;
    [[nodiscard]] qint64 syncNudgeSnoozedUntil() const override;
    QCoro::Task<void> snoozeSyncNudge(qint64 untilSecs) override;

private:
    PreferenceStore& m_store;
};

} // namespace tesra::repo
