#pragma once

#include "platform/linux/target_chords.h"

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <memory>

namespace tesra::platform::linux_host {

// Synthesised paste and copy chords through the XTest extension, on a private Xlib connection. X11 has no
// per-application grant like Accessibility: "trusted" means the server offers XTest.
class KeyChordInjector {
public:
    // A chord-safe chord waits for the user to let go of the hotkey's keys. Modifiers still held after
    // kModifierWait are released in the injected sequence, so they do not turn Ctrl+V into, say, Ctrl+Shift+V.
    // The hotkey's own key is waited for as long as a person holds a chord (kKeyWait): while it is down the
    // server keeps the keyboard grabbed for this process, and a chord sent then never reaches the window with the
    // focus; one still down after that is released in the sequence too, which ends the grab.
    static constexpr std::chrono::milliseconds kModifierWait{300};
    static constexpr std::chrono::milliseconds kKeyWait{3000};

    KeyChordInjector();
    ~KeyChordInjector();
    KeyChordInjector(const KeyChordInjector&) = delete;
    KeyChordInjector& operator=(const KeyChordInjector&) = delete;

    [[nodiscard]] bool available() const;
    // Throws ChannelError("unavailable") outside X11 or without XTest.
    void requireAvailable() const;
    // Throws as requireAvailable() does.
    QCoro::Task<void> send(KeyChord chord, bool chordSafe);

private:
    // The keys down now; `grabbing` tells whether one of them is not a modifier.
    [[nodiscard]] QList<unsigned> heldKeys(bool* grabbing = nullptr) const;
    void tap(KeyChord chord) const;

    struct Connection;
    std::unique_ptr<Connection> m_display;
};

} // namespace tesra::platform::linux_host
