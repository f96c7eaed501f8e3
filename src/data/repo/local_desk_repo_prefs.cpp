// The desktop repository's preference setters: each changes one member, rewrites the whole file, calls its
// hook when it has one, then notifies listeners.
#include "data/repo/local_desk_repo.h"

#include "data/repo/output/pasteboard_output.h"
#include "platform/system/app_activation.h"

namespace tesra::repo {

void LocalDeskRepo::changePref(const std::function<void(Preferences&)>& change, const std::function<void()>& hook) {
    change(m_prefs);
    savePrefs();
    callHook(hook);
    notifyListeners();
}

void LocalDeskRepo::setPopupSize(platform::PopupSize size) {
    changePref([size](Preferences& p) { p.popupSize = size; });
}

void LocalDeskRepo::setAppearance(platform::Appearance appearance) {
    changePref([appearance](Preferences& p) { p.appearance = appearance; }, onAppearanceChanged);
}

void LocalDeskRepo::setLaunchAtLogin(bool on) {
    changePref([on](Preferences& p) { p.launchAtLogin = on; });
    applyLaunchAtLogin(on);
}

QCoro::Task<void> LocalDeskRepo::applyLaunchAtLogin(bool requested) {
    const Lifetime::Watch alive = m_lifetime.watch();
    platform::LoginItem login(*m_deps.host);
    const bool done = co_await login.setLaunchAtStartup(requested);
    co_await alive;
    // The system refused: show the truth rather than a switch that does nothing. A later change by the
    // user (the field no longer holds this request) wins over this late answer.
    if (done || m_prefs.launchAtLogin != requested) co_return;
    changePref([requested](Preferences& p) { p.launchAtLogin = !requested; });
}

void LocalDeskRepo::setShowTrayIcon(bool on) {
    changePref([on](Preferences& p) { p.showTray = on; }, onTrayChanged);
}

void LocalDeskRepo::setPasteOnSelect(bool on) {
    changePref([on](Preferences& p) { p.pasteOnSelect = on; });
}

void LocalDeskRepo::setPromotionSound(bool on) {
    changePref([on](Preferences& p) { p.promotionSound = on; });
}

void LocalDeskRepo::setVaultAnimation(bool on) {
    changePref([on](Preferences& p) { p.vaultAnimation = on; });
}

void LocalDeskRepo::setMultiCombine(bool on) {
    changePref([on](Preferences& p) { p.multiCombine = on; });
}

void LocalDeskRepo::setPasteAtCaret(bool on) {
    changePref([on](Preferences& p) { p.pasteAtCaret = on; });
}

void LocalDeskRepo::setPasteStack(bool on) {
    if (!on) clearStack();
    changePref([on](Preferences& p) { p.pasteStackOn = on; }, onHotkeysChanged);
}

void LocalDeskRepo::setCaptureText(bool on) {
    changePref([on](Preferences& p) { p.captureTextOn = on; });
}

void LocalDeskRepo::setCaptureImages(bool on) {
    changePref([on](Preferences& p) { p.captureImagesOn = on; });
}

void LocalDeskRepo::setCaptureFiles(bool on) {
    changePref([on](Preferences& p) { p.captureFilesOn = on; });
}

void LocalDeskRepo::setCaptureRichText(bool on) {
    changePref([on](Preferences& p) { p.captureRichTextOn = on; });
}

void LocalDeskRepo::setPasteRichText(bool on) {
    changePref([on](Preferences& p) { p.pasteRichText = on; });
}

void LocalDeskRepo::setMaskSecrets(bool on) {
    changePref([on](Preferences& p) { p.maskSecrets = on; });
}

void LocalDeskRepo::setClearSecretClipboard(bool on) {
    changePref([on](Preferences& p) { p.clearSecretClip = on; });
    if (!on) m_output->cancelScrub();
}

void LocalDeskRepo::setMaxItemMb(int mb) {
    changePref([mb](Preferences& p) { p.maxItemMb = std::clamp(mb, 1, 100); });
}

void LocalDeskRepo::setDeviceName(const QString& name) {
    changePref([name](Preferences& p) { p.deviceName = name.trimmed(); });
}

void LocalDeskRepo::setSaveDir(const std::optional<QString>& dir) {
    const QString trimmed = dir.value_or(QString()).trimmed();
    changePref([trimmed](Preferences& p) { p.saveDir = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed); });
}

void LocalDeskRepo::setHistoryHotkey(const HotkeyBinding& b) {
    changePref([b](Preferences& p) { p.historyHotkey = b; }, onHotkeysChanged);
}

void LocalDeskRepo::setMiniHotkey(const HotkeyBinding& b) {
    changePref([b](Preferences& p) { p.miniHotkey = b; }, onHotkeysChanged);
}

void LocalDeskRepo::setCaptureHotkey(const HotkeyBinding& b) {
    changePref([b](Preferences& p) { p.captureHotkey = b; }, onHotkeysChanged);
}

void LocalDeskRepo::setPromoteHotkey(const HotkeyBinding& b) {
    changePref([b](Preferences& p) { p.promoteHotkey = b; }, onHotkeysChanged);
}

void LocalDeskRepo::setStackPushHotkey(const HotkeyBinding& b) {
    changePref([b](Preferences& p) { p.stackPushHotkey = b; }, onHotkeysChanged);
}

void LocalDeskRepo::setStackPopHotkey(const HotkeyBinding& b) {
    changePref([b](Preferences& p) { p.stackPopHotkey = b; }, onHotkeysChanged);
}

void LocalDeskRepo::setQuickPasteHotkey(int index, const HotkeyBinding& b) {
    if (index < 0 || index >= m_prefs.quickPasteHotkeys.size()) return;
    changePref([index, b](Preferences& p) { p.quickPasteHotkeys[index] = b; }, onHotkeysChanged);
}

void LocalDeskRepo::addCaptureBlock(const QString& appKey) {
    const QString key = normExe(appKey);
    if (key.isEmpty() || m_prefs.captureBlocklist.contains(key)) return;
    changePref([key](Preferences& p) { p.captureBlocklist.insert(key); });
}

void LocalDeskRepo::removeCaptureBlock(const QString& appKey) {
    const QString key = normExe(appKey);
    if (!m_prefs.captureBlocklist.contains(key)) return;
    changePref([key](Preferences& p) { p.captureBlocklist.remove(key); });
}

} // namespace tesra::repo
