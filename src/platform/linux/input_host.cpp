/*
 * Carries out the channel's paste and copy requests by sending key chords to the window that has
 * the focus. Both first check that keys can be sent, then wait in targetChords for another
 * program's window to take the focus, and choose the chord by its WM_CLASS. Where the chords call
 * for it, the primary selection is used through the clipboard host.
 */
#include "platform/linux/input_host.h"

#include "platform/channel/host_channels.h"
#include "platform/linux/clipboard_host.h"
#include "platform/linux/ewmh_windows.h"

#include <QCoroTimer>

namespace tesra::platform::linux_host {
namespace {

constexpr std::chrono::milliseconds kFocusPoll{20};

} // namespace

InputHost::InputHost(ClipboardHost& clipboard, EwmhWindows& windows) : m_clipboard(clipboard), m_windows(windows) {}

// The parameters are taken by value because the coroutine may outlive the caller's arguments while
// it is suspended.
QCoro::Task<QVariant> InputHost::handle(QString method, QVariant /*arguments*/) {
    // X11 has no grant to ask for, so "prompt" changes nothing and there are no settings to open.
    if (method == QLatin1String("accessibilityTrusted")) co_return m_keys.available();
    if (method == QLatin1String("sendPaste")) {
        co_await paste(false);
    } else if (method == QLatin1String("sendPasteChordSafe")) {
        co_await paste(true);
    } else if (method == QLatin1String("sendCopyChordSafe")) {
        co_await copy();
    } else {
        throw ChannelError(QStringLiteral("unimplemented"), QStringLiteral("No input method %1").arg(method));
    }
    co_return QVariant();
}

// Polls while nothing or one of our own windows has the focus. When kFocusWait runs out the last
// answer is used as it is, and no client at all means an empty WM_CLASS.
QCoro::Task<TargetChords> InputHost::targetChords() {
    std::optional<FocusedClient> focused = m_windows.focusedClient();
    for (auto waited = std::chrono::milliseconds{0}; (!focused || focused->ours) && waited < kFocusWait;
         waited += kFocusPoll) {
        co_await QCoro::sleepFor(kFocusPoll);
        focused = m_windows.focusedClient();
    }
    co_return chordsForWmClass(focused ? focused->wmClass : QByteArray());
}

QCoro::Task<void> InputHost::paste(bool chordSafe) {
    // Refused before anything else outside X11 or without XTest, as the chord itself would be.
    m_keys.requireAvailable();
    const TargetChords chords = co_await targetChords();
    // The text must be on the primary selection before the chord makes the target read it.
    if (chords.pasteReadsPrimary) co_await m_clipboard.offerOnPrimary();
    co_await m_keys.send(chords.paste, chordSafe);
}

QCoro::Task<void> InputHost::copy() {
    m_keys.requireAvailable();
    const TargetChords chords = co_await targetChords();
    // A target without a copy chord is served from the primary selection, and no key is sent.
    if (chords.copy) {
        co_await m_keys.send(*chords.copy, true);
    } else {
        co_await m_clipboard.copyPrimary();
    }
}

} // namespace tesra::platform::linux_host
