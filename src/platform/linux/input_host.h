#pragma once

#include "platform/linux/key_chord_injector.h"

#include <QCoroTask>
#include <QVariant>

#include <chrono>

namespace tesra::platform::linux_host {

class ClipboardHost;
class EwmhWindows;

// The "tesra/input" channel: paste and copy chords chosen for the window that takes the keys. A terminal gets its
// own chords instead of Ctrl+V and Ctrl+C (which it hands to the program inside, as an interrupt for Ctrl+C); one
// that pastes PRIMARY is offered the clipboard's item there too, and its selection, which it keeps in PRIMARY, is
// copied from there rather than by a key.
class InputHost {
public:
    // How long a paste waits for the focus to leave this process's window, which the app hides just before it
    // pastes: the window manager hands the focus back to the window the user came from a moment later.
    static constexpr std::chrono::milliseconds kFocusWait{1000};

    // `clipboard` and `windows` must outlive this host.
    InputHost(ClipboardHost& clipboard, EwmhWindows& windows);

    // Serves one method of the channel; throws ChannelError("unimplemented") for an unknown one.
    [[nodiscard]] QCoro::Task<QVariant> handle(QString method, QVariant arguments);

private:
    QCoro::Task<TargetChords> targetChords();
    QCoro::Task<void> paste(bool chordSafe);
    QCoro::Task<void> copy();

    ClipboardHost& m_clipboard;
    EwmhWindows& m_windows;
    KeyChordInjector m_keys;
};

} // namespace tesra::platform::linux_host
