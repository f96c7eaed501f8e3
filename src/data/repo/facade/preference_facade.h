#pragma once

#include "data/repo/tesra_repo.h"

namespace tesra::repo {

class PreferenceSettings;
struct Preferences;

// The first layer of the desktop repository: the screens' preference reads answered from `Preferences`, and
// the one-time hints written through `PreferenceSettings`, which saves the file and notifies.
class PreferenceFacade : public TesraRepo {
public:
    using TesraRepo::TesraRepo;

    [[nodiscard]] virtual const Preferences& prefs() const = 0;
    // Changes the preferences: each setter saves the file and sets off what follows (hooks, notifying).
    [[nodiscard]] virtual PreferenceSettings& settings() = 0;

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
};

} // namespace tesra::repo
