#pragma once

#include "data/repo/prefs/prefs_file.h"
#include "data/repo/services/repo_services.h"
#include "data/repo/tesra_repo.h"

#include <QByteArray>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

namespace tesra {
class Clock;
class TimerSource;
class TimerHandle;
} // namespace tesra

namespace tesra::platform {
class HostChannels;
}

namespace tesra::search {
class SearchTuning;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

// What the desktop repository is built from: where its files live and how it reaches the clock, timers,
// the host and the services of the neighbouring subsystems.
struct LocalDeskRepoDeps {
    QString dataDir;
    platform::HostChannels* host = nullptr;
    Clock* clock = nullptr;
    TimerSource* timers = nullptr;
    DeviceIdSource* deviceIds = nullptr; // none: no device id
    AutoBackup* backup = nullptr;        // none: no automatic backups
    // The machine's host name, for the device label.
    std::function<QString()> hostName;
    // COMPUTERNAME, when set (even if empty).
    std::function<std::optional<QString>()> computerName;
    // The application's version, when the platform knows it.
    std::function<std::optional<QString>()> appVersion;
};

// The desktop implementation of TesraRepo: owns the one store connection and the preference file, and tells
// the app shell about changes through `changed` and five function-valued hooks.
class LocalDeskRepo : public TesraRepo {
    Q_OBJECT
public:
    // Hooks the app shell installs when its application state starts; an unset hook is skipped.
    std::function<void()> onHotkeysChanged;
    std::function<void()> onTrayChanged;
    std::function<void()> onAppearanceChanged;
    std::function<void(int maxItemMb)> onTooLarge;
    std::function<void(const QList<models::Reminder>&)> onRemindersDue;

    static constexpr auto kLegacyItemFile = "tesras.json";
    static constexpr auto kPreviousAccount = "previous-account";

    explicit LocalDeskRepo(LocalDeskRepoDeps deps, QObject* parent = nullptr);
    ~LocalDeskRepo() override;

    // The start-up sequence; a store that cannot be opened fails it.
    QCoro::Task<void> load();

    // Paths in the data directory.
    [[nodiscard]] QString dataDirPath() const { return m_deps.dataDir; }
    [[nodiscard]] QString pathOf(const QString& name) const { return m_deps.dataDir + u'/' + name; }

    [[nodiscard]] store::TesraDb* db() const { return m_db.get(); }
    [[nodiscard]] const Preferences& prefs() const { return m_prefs; }
    [[nodiscard]] search::SearchTuning& tuning() const { return *m_tuning; }
    [[nodiscard]] std::optional<QString> appVersion() const { return m_appVersion; }
    [[nodiscard]] std::optional<QString> deviceId() const { return m_deviceId; }
    QCoro::Task<void> ensureDeviceId();
    [[nodiscard]] QString deviceLabel() const;

    // True without a store or when it holds no item besides those held from a previous account.
    [[nodiscard]] bool isEmpty() const;
    [[nodiscard]] bool isDemo() const { return !m_demoUids.isEmpty() && !m_sessionBound; }
    [[nodiscard]] const QStringList& demoUids() const { return m_demoUids; }
    int refreshHeldCount();
    [[nodiscard]] int heldCount() const { return m_heldCount; }

    // Sync binding state the sync engine owns; absent while no vault is bound.
    [[nodiscard]] bool vaultKeyHeld() const { return m_vaultKey.has_value(); }
    [[nodiscard]] const QSet<QString>& uploadedBlobKeys() const { return m_uploaded; }
    void loadUploaded();
    void saveUploaded() const;

    [[nodiscard]] const QSet<QString>& failedHotkeys() const { return m_failedHotkeys; }
    void setFailedHotkeys(const QSet<QString>& names);

    // One-time hints.
    void markTrayHintShown();
    QCoro::Task<void> markKeepHintShown() override;
    QCoro::Task<void> markCoachMarksSeen() override;
    QCoro::Task<void> replayCoachMarks();
    QCoro::Task<void> markAddPhoneNudgeShown() override;
    QCoro::Task<void> markSecondVaultNoticeDismissed() override;
    void dismissDemoNudge();
    QCoro::Task<void> snoozeSyncNudge(qint64 untilSecs) override;

    // Preference setters: change the member, save the whole file, call the matching hook, notify.
    void setPopupSize(platform::PopupSize size);
    void setAppearance(platform::Appearance appearance);
    void setLaunchAtLogin(bool on);
    void setShowTrayIcon(bool on);
    void setPasteOnSelect(bool on);
    void setPromotionSound(bool on);
    void setVaultAnimation(bool on);
    void setMultiCombine(bool on);
    void setPasteAtCaret(bool on);
    void setPasteStack(bool on);
    void setCaptureText(bool on);
    void setCaptureImages(bool on);
    void setCaptureFiles(bool on);
    void setCaptureRichText(bool on);
    void setPasteRichText(bool on);
    void setMaskSecrets(bool on);
    void setClearSecretClipboard(bool on);
    void setMaxItemMb(int mb);
    void setDeviceName(const QString& name);
    void setSaveDir(const std::optional<QString>& dir);
    void setHistoryHotkey(const HotkeyBinding& b);
    void setMiniHotkey(const HotkeyBinding& b);
    void setCaptureHotkey(const HotkeyBinding& b);
    void setPromoteHotkey(const HotkeyBinding& b);
    void setStackPushHotkey(const HotkeyBinding& b);
    void setStackPopHotkey(const HotkeyBinding& b);
    void setQuickPasteHotkey(int index, const HotkeyBinding& b);
    void addCaptureBlock(const QString& appKey);
    void removeCaptureBlock(const QString& appKey);
    [[nodiscard]] QList<HotkeyBinding> quickPasteHotkeys() const { return m_prefs.quickPasteHotkeys; }
    [[nodiscard]] const QSet<QString>& captureBlocklist() const { return m_prefs.captureBlocklist; }

    // TesraRepo.
    QCoro::Task<void> setQuery(QString text, models::Scope scope, std::optional<qint64> from,
                               std::optional<qint64> to, models::SortMode sort) override;
    [[nodiscard]] std::optional<AccountInfo> account() const override;
    [[nodiscard]] int mergeOfferCount() const override;
    [[nodiscard]] qint64 maxItemBytes() const override { return m_prefs.maxItemBytes(); }
    [[nodiscard]] std::optional<QString> saveDir() const override { return m_prefs.saveDir; }
    [[nodiscard]] bool reminders() const override { return m_prefs.reminders; }
    [[nodiscard]] bool pasteStackOn() const override { return m_prefs.pasteStackOn; }
    [[nodiscard]] bool coachMarksSeen() const override { return m_prefs.coachMarksSeen; }
    [[nodiscard]] bool keepHintShown() const override { return m_prefs.keepHintShown; }
    [[nodiscard]] bool secondVaultNoticeDismissed() const override { return m_prefs.secondVaultNoticeDismissed; }
    [[nodiscard]] bool addPhoneNudgeShown() const override { return m_prefs.addPhoneNudgeShown; }
    [[nodiscard]] qint64 syncNudgeSnoozedUntil() const override { return m_prefs.syncNudgeSnoozedUntil; }
    [[nodiscard]] bool promotionSound() const override { return m_prefs.promotionSound; }
    [[nodiscard]] bool multiCombine() const override { return m_prefs.multiCombine; }
    [[nodiscard]] QString keepHotkeyLabel() const override { return m_prefs.keepHotkeyLabel(); }

protected:
    // Writes the preference file; a failed write leaves the values in memory in force for the run.
    void savePrefs();
    // Change one preference: save, call the hook when there is one, notify.
    void changePref(const std::function<void(Preferences&)>& change, const std::function<void()>& hook = {});
    static void callHook(const std::function<void()>& hook) {
        if (hook) hook();
    }

private:
    void migrateLegacyJson();
    void migrateLegacyHoldback();
    void scheduleDelayedWork();
    QCoro::Task<void> syncLoginItem();
    QCoro::Task<void> applyLaunchAtLogin(bool requested);

    LocalDeskRepoDeps m_deps;
    PrefsFile m_prefsFile;
    Preferences m_prefs;
    qint64 m_legacyMergeOfferCount = 0;
    std::unique_ptr<search::SearchTuning> m_tuning;
    std::unique_ptr<store::TesraDb> m_db;
    std::optional<QString> m_appVersion;
    std::optional<QString> m_deviceId;
    std::optional<QByteArray> m_vaultKey;
    bool m_sessionBound = false;
    QSet<QString> m_uploaded;
    QSet<QString> m_failedHotkeys;
    QStringList m_demoUids;
    int m_heldCount = 0;
    std::vector<std::unique_ptr<TimerHandle>> m_timers;
};

} // namespace tesra::repo
