#pragma once

#include "data/prefs/prefs_file.h"
#include "util/coro/lifetime.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tesra::platform {
class HostChannels;
}

namespace tesra::prefs {

// What a preference change sets off besides the write: screens reading again, the app shell's hooks and the
// parts that follow a preference. Each is read when it fires; an unset one is skipped.
struct PreferenceEffects {
    std::function<void()> notify;
    std::function<void()> hotkeysChanged;
    std::function<void()> trayChanged;
    std::function<void()> appearanceChanged;
    // Before the paste stack is turned off: it empties.
    std::function<void()> pasteStackOff;
    // After clearing copied secrets is turned off: a pending clear is dropped.
    std::function<void()> secretClearingOff;
    // After a history limit changed: what it no longer allows goes.
    std::function<void()> retentionChanged;
    // After the automatic vault is turned on: every history item is kept.
    std::function<void()> autoVaultOn;
    std::function<void(bool on)> remindersChanged;
};

// The writer of the preferences: each setter changes the value in memory, rewrites the whole file, then sets
// off what follows. The values belong to the repository, which lends them to every part that reads them.
class PreferenceSettings {
public:
    PreferenceSettings(Preferences& prefs, QString path, platform::HostChannels& host, PreferenceEffects effects)
        : m_prefs(prefs), m_file(std::move(path)), m_host(host), m_fx(std::move(effects)) {}

    // Reads the file (every default stays when it cannot be read) and writes an upgraded one back at once;
    // the legacy merge-offer size the file held, else 0.
    qint64 load();
    // Writes the file; a failed write leaves the values in memory in force for the run.
    void save();
    // Brings the system's login item in line with the preference, as the start-up does.
    QCoro::Task<void> followLaunchAtLogin();

    void setPopupSize(platform::PopupSize size);
    void setAppearance(platform::Appearance appearance);
    // A system that refuses turns the preference back, unless the user changed it again meanwhile.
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
    // Clamped to 1..100.
    void setMaxItemMb(int mb);
    void setDeviceName(const QString& name);
    // Blank means none.
    void setSaveDir(const std::optional<QString>& dir);
    void setHistoryHotkey(const HotkeyBinding& b);
    void setMiniHotkey(const HotkeyBinding& b);
    void setCaptureHotkey(const HotkeyBinding& b);
    void setPromoteHotkey(const HotkeyBinding& b);
    void setStackPushHotkey(const HotkeyBinding& b);
    void setStackPopHotkey(const HotkeyBinding& b);
    // An index outside the quick-paste list changes nothing.
    void setQuickPasteHotkey(int index, const HotkeyBinding& b);
    // Keys are normalised; adding one already there or removing one that is not changes nothing.
    void addCaptureBlock(const QString& appKey);
    void removeCaptureBlock(const QString& appKey);
    // A limit of 0 or below means no limit, like an absent one.
    void setRetainDays(std::optional<qint64> days);
    void setRetainCount(std::optional<qint64> count);
    void setAutoVault(bool on);
    void setReminders(bool on);

    // One-time hints: marking is saved without telling the screens; replaying and dismissing tell them.
    void markTrayHintShown();
    void markKeepHintShown();
    void markCoachMarksSeen();
    void replayCoachMarks();
    void markAddPhoneNudgeShown();
    void markSecondVaultNoticeDismissed();
    void dismissDemoNudge();
    void snoozeSyncNudge(qint64 untilSecs);

    // The shortcuts the system would not register this run (not saved); screens are told when they change.
    [[nodiscard]] const QSet<QString>& failedHotkeys() const { return m_failedHotkeys; }
    void setFailedHotkeys(const QSet<QString>& names);

private:
    // Change one preference: save, call the effect when there is one, notify.
    void change(const std::function<void(Preferences&)>& edit, const std::function<void()>& effect = {});
    // Sets a flag once and saves; false when it was already set.
    bool markOnce(bool Preferences::*flag);
    void setRetention(std::optional<qint64> Preferences::*limit, std::optional<qint64> value);
    QCoro::Task<void> applyLaunchAtLogin(bool requested);
    static void fire(const std::function<void()>& effect) {
        if (effect) effect();
    }

    Preferences& m_prefs;
    PrefsFile m_file;
    platform::HostChannels& m_host;
    PreferenceEffects m_fx;
    QSet<QString> m_failedHotkeys;
    // A login-item answer that arrives after the settings are gone is dropped.
    Lifetime m_lifetime;
};

} // namespace tesra::prefs
