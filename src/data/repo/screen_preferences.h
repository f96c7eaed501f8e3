#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace tesra::repo {

// The preferences the screens read and the one-time hints they mark. Every repository has a largest item it
// takes, so that is owed. The rest a repository may not keep: then the features are off, no hint was seen
// yet, the sync nudge was never snoozed, and marking a hint changes nothing.
class ScreenPreferences {
public:
    virtual ~ScreenPreferences() = default;

    [[nodiscard]] virtual qint64 maxItemBytes() const = 0;
    // The folder the user chose for saved files; none for the Downloads folder (also BlobAccess's question).
    [[nodiscard]] virtual std::optional<QString> saveDir() const { return std::nullopt; }

    [[nodiscard]] virtual bool reminders() const { return false; }
    [[nodiscard]] virtual bool pasteStackOn() const { return false; }
    [[nodiscard]] virtual bool promotionSound() const { return false; }
    [[nodiscard]] virtual bool multiCombine() const { return false; }
    [[nodiscard]] virtual QString keepHotkeyLabel() const { return {}; }

    [[nodiscard]] virtual bool coachMarksSeen() const { return false; }
    virtual QCoro::Task<void> markCoachMarksSeen();
    [[nodiscard]] virtual bool keepHintShown() const { return false; }
    virtual QCoro::Task<void> markKeepHintShown();
    [[nodiscard]] virtual bool secondVaultNoticeDismissed() const { return false; }
    virtual QCoro::Task<void> markSecondVaultNoticeDismissed();
    [[nodiscard]] virtual bool addPhoneNudgeShown() const { return false; }
    virtual QCoro::Task<void> markAddPhoneNudgeShown();
    [[nodiscard]] virtual qint64 syncNudgeSnoozedUntil() const { return 0; }
    virtual QCoro::Task<void> snoozeSyncNudge(qint64 untilSecs);
};

} // namespace tesra::repo
