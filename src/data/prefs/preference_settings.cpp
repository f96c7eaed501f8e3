/*
 * Changes the shared Preferences value and carries each change to disk and to the parts that
 * depend on it. The usual setter passes an edit to change(), which applies it in memory, writes
 * the whole file, runs the setter's own effect and then notifies; one-time marks save without that
 * chain. Because a save writes all of m_prefs, load() has to run before the first edit, or the
 * values then in memory would replace the stored ones. The login item is the asynchronous part:
 * its coroutines check m_lifetime after a wait, before they touch members again.
 */
#include "data/prefs/preference_settings.h"

#include "platform/system/app_activation.h"

#include <algorithm>

namespace tesra::prefs {

qint64 PreferenceSettings::load() {
    const std::optional<PrefsRead> read = m_file.load();
    if (!read) return 0;
    m_prefs = read->prefs;
    // Records a one-time upgrade made while reading, so the next start finds it done: a file
    // without "describe_all_on" gets both caption switches turned on, and once the flag is saved
    // as true a later load leaves the switches as stored.
    if (read->resave) save();
    return read->legacyMergeOfferCount;
}

void PreferenceSettings::save() { m_file.save(m_prefs); }

QCoro::Task<void> PreferenceSettings::followLaunchAtLogin() {
    const Lifetime::Watch alive = m_lifetime.watch();
    platform::LoginItem login(m_host);
    const bool enabled = co_await login.isLaunchAtStartupEnabled();
    co_await alive;
    // The preference is read only after the system has answered, so a change made during the wait
    // counts; the system is written to only when the two differ.
    if (enabled != m_prefs.launchAtLogin) co_await login.setLaunchAtStartup(m_prefs.launchAtLogin);
    co_await alive;
}

void PreferenceSettings::change(const std::function<void(Preferences&)>& edit, const std::function<void()>& effect) {
    edit(m_prefs);
    save();
    // Both callbacks run after the edit and the write, so they read the new value, and notify
    // comes last so that screens read again once the effect has done its work.
    fire(effect);
    fire(m_fx.notify);
}

void PreferenceSettings::setPopupSize(platform::PopupSize size) {
    change([size](Preferences& p) { p.popupSize = size; });
}

void PreferenceSettings::setAppearance(platform::Appearance appearance) {
    change([appearance](Preferences& p) { p.appearance = appearance; }, m_fx.appearanceChanged);
}

void PreferenceSettings::setLaunchAtLogin(bool on) {
    change([on](Preferences& p) { p.launchAtLogin = on; });
    // The field must hold the new value before this starts, since a refusal is undone only while
    // the field still equals the request. The task is not awaited; it finishes by itself.
    applyLaunchAtLogin(on);
}

QCoro::Task<void> PreferenceSettings::applyLaunchAtLogin(bool requested) {
    const Lifetime::Watch alive = m_lifetime.watch();
    platform::LoginItem login(m_host);
    const bool done = co_await login.setLaunchAtStartup(requested);
    co_await alive;
    // The system refused: show the truth rather than a switch that does nothing. A later change by the
    // user (the field no longer holds this request) wins over this late answer.
    if (done || m_prefs.launchAtLogin != requested) co_return;
    // Goes through change() rather than setLaunchAtLogin, which would send the system another
    // request. With only two states, the opposite of the refused value is the one to show.
    change([requested](Preferences& p) { p.launchAtLogin = !requested; });
}

void PreferenceSettings::setShowTrayIcon(bool on) {
    change([on](Preferences& p) { p.showTray = on; }, m_fx.trayChanged);
}

void PreferenceSettings::setPasteOnSelect(bool on) {
    change([on](Preferences& p) { p.pasteOnSelect = on; });
}

void PreferenceSettings::setPromotionSound(bool on) {
    change([on](Preferences& p) { p.promotionSound = on; });
}

void PreferenceSettings::setVaultAnimation(bool on) {
    change([on](Preferences& p) { p.vaultAnimation = on; });
}

void PreferenceSettings::setMultiCombine(bool on) {
    change([on](Preferences& p) { p.multiCombine = on; });
}

void PreferenceSettings::setPasteAtCaret(bool on) {
    change([on](Preferences& p) { p.pasteAtCaret = on; });
}

void PreferenceSettings::setPasteStack(bool on) {
    // Runs ahead of change(), so the hook still finds pasteStackOn as it was; hotkeysChanged
    // follows once the new value is in place.
    if (!on) fire(m_fx.pasteStackOff);
    change([on](Preferences& p) { p.pasteStackOn = on; }, m_fx.hotkeysChanged);
}

void PreferenceSettings::setCaptureText(bool on) {
    change([on](Preferences& p) { p.captureTextOn = on; });
}

void PreferenceSettings::setCaptureImages(bool on) {
    change([on](Preferences& p) { p.captureImagesOn = on; });
}

void PreferenceSettings::setCaptureFiles(bool on) {
    change([on](Preferences& p) { p.captureFilesOn = on; });
}

void PreferenceSettings::setCaptureRichText(bool on) {
    change([on](Preferences& p) { p.captureRichTextOn = on; });
}

void PreferenceSettings::setPasteRichText(bool on) {
    change([on](Preferences& p) { p.pasteRichText = on; });
}

void PreferenceSettings::setMaskSecrets(bool on) {
    change([on](Preferences& p) { p.maskSecrets = on; });
}

void PreferenceSettings::setClearSecretClipboard(bool on) {
    change([on](Preferences& p) { p.clearSecretClip = on; });
    if (!on) fire(m_fx.secretClearingOff);
}

void PreferenceSettings::setMaxItemMb(int mb) {
    // 0 becomes 1 and 250 becomes 100. Reading "max_item_mb" applies the same bounds, so a saved
    // value comes back unchanged.
    change([mb](Preferences& p) { p.maxItemMb = std::clamp(mb, 1, 100); });
}

void PreferenceSettings::setDeviceName(const QString& name) {
    change([name](Preferences& p) { p.deviceName = name.trimmed(); });
}

void PreferenceSettings::setSaveDir(const std::optional<QString>& dir) {
    const QString trimmed = dir.value_or(QString()).trimmed();
    change([trimmed](Preferences& p) { p.saveDir = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed); });
}

void PreferenceSettings::setHistoryHotkey(const HotkeyBinding& b) {
    change([b](Preferences& p) { p.historyHotkey = b; }, m_fx.hotkeysChanged);
}

void PreferenceSettings::setMiniHotkey(const HotkeyBinding& b) {
    change([b](Preferences& p) { p.miniHotkey = b; }, m_fx.hotkeysChanged);
}

void PreferenceSettings::setCaptureHotkey(const HotkeyBinding& b) {
    change([b](Preferences& p) { p.captureHotkey = b; }, m_fx.hotkeysChanged);
}

void PreferenceSettings::setPromoteHotkey(const HotkeyBinding& b) {
    change([b](Preferences& p) { p.promoteHotkey = b; }, m_fx.hotkeysChanged);
}

void PreferenceSettings::setStackPushHotkey(const HotkeyBinding& b) {
    change([b](Preferences& p) { p.stackPushHotkey = b; }, m_fx.hotkeysChanged);
}

void PreferenceSettings::setStackPopHotkey(const HotkeyBinding& b) {
    change([b](Preferences& p) { p.stackPopHotkey = b; }, m_fx.hotkeysChanged);
}

void PreferenceSettings::setQuickPasteHotkey(int index, const HotkeyBinding& b) {
    if (index < 0 || index >= m_prefs.quickPasteHotkeys.size()) return;
    change([index, b](Preferences& p) { p.quickPasteHotkeys[index] = b; }, m_fx.hotkeysChanged);
}

void PreferenceSettings::addCaptureBlock(const QString& appKey) {
    // " Notepad.EXE " and "notepad" both give "notepad" and so name one entry; blank text or a
    // bare ".exe" gives an empty key, which is refused.
    const QString key = normExe(appKey);
    if (key.isEmpty() || m_prefs.captureBlocklist.contains(key)) return;
    change([key](Preferences& p) { p.captureBlocklist.insert(key); });
}

void PreferenceSettings::removeCaptureBlock(const QString& appKey) {
    const QString key = normExe(appKey);
    if (!m_prefs.captureBlocklist.contains(key)) return;
    change([key](Preferences& p) { p.captureBlocklist.remove(key); });
}

void PreferenceSettings::setRetainDays(std::optional<qint64> days) { setRetention(&Preferences::retainDays, days); }

void PreferenceSettings::setRetainCount(std::optional<qint64> count) { setRetention(&Preferences::retainCount, count); }

void PreferenceSettings::setRetention(std::optional<qint64> Preferences::*limit, std::optional<qint64> value) {
    m_prefs.*limit = value;
    save();
    // Fires before notify, so screens read the history after the hook has applied the new limit.
    fire(m_fx.retentionChanged);
    fire(m_fx.notify);
}

void PreferenceSettings::setAutoVault(bool on) {
    change([on](Preferences& p) { p.autoVault = on; });
    if (on) fire(m_fx.autoVaultOn);
}

void PreferenceSettings::setReminders(bool on) {
    change([on](Preferences& p) { p.reminders = on; });
    // This effect takes the new value as an argument, so fire() cannot call it and the check for
    // an unset one is made here.
    if (m_fx.remindersChanged) m_fx.remindersChanged(on);
}

bool PreferenceSettings::markOnce(bool Preferences::*flag) {
    // The first call writes the file and returns true; a repeat returns false without a write,
    // which lets dismissDemoNudge notify only once.
    if (m_prefs.*flag) return false;
    m_prefs.*flag = true;
    save();
    return true;
}

void PreferenceSettings::markTrayHintShown() {
    m_prefs.trayHintShown = true;
    save();
}

void PreferenceSettings::markKeepHintShown() {
    m_prefs.keepHintShown = true;
    save();
}

void PreferenceSettings::markCoachMarksSeen() { markOnce(&Preferences::coachMarksSeen); }

void PreferenceSettings::replayCoachMarks() {
    if (!m_prefs.coachMarksSeen) return;
    m_prefs.coachMarksSeen = false;
    save();
    fire(m_fx.notify);
}

void PreferenceSettings::markAddPhoneNudgeShown() { markOnce(&Preferences::addPhoneNudgeShown); }

void PreferenceSettings::markSecondVaultNoticeDismissed() { markOnce(&Preferences::secondVaultNoticeDismissed); }

void PreferenceSettings::dismissDemoNudge() {
    if (markOnce(&Preferences::demoNudgeDismissed)) fire(m_fx.notify);
}

void PreferenceSettings::snoozeSyncNudge(qint64 untilSecs) {
    m_prefs.syncNudgeSnoozedUntil = untilSecs;
    save();
}

void PreferenceSettings::setFailedHotkeys(const QSet<QString>& names) {
    // Reporting the same failures again refreshes nothing, while an empty set after a failure
    // counts as a change and clears the old names.
    if (names == m_failedHotkeys) return;
    m_failedHotkeys = names;
    fire(m_fx.notify);
}

} // namespace tesra::prefs
