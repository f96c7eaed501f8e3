#pragma once

#include <QCoroTask>
#include <QList>

#include <chrono>
#include <memory>

namespace tesra::platform::linux_host {

// Synthesised Ctrl+V and Ctrl+C through the XTest extension, on a private Xlib connection. X11 has no
// per-application grant like Accessibility: "trusted" means the server offers XTest.
class KeyChordInjector {
public:
    enum class Chord { paste, copy };
    // A chord-safe chord waits this long for the user to let go of the hotkey's keys, then releases the
    // modifiers still held so they do not turn Ctrl+V into, say, Ctrl+Shift+V.
    static constexpr std::chrono::milliseconds kModifierWait{300};

    KeyChordInjector();
    ~KeyChordInjector();
    KeyChordInjector(const KeyChordInjector&) = delete;
    KeyChordInjector& operator=(const KeyChordInjector&) = delete;

    [[nodiscard]] bool available() const;
    // Throws ChannelError("unavailable") without XTest.
    QCoro::Task<void> send(Chord chord, bool chordSafe);

private:
    [[nodiscard]] QList<unsigned> heldModifiers() const;
    [[nodiscard]] bool anyKeyHeld() const;
    void tap(Chord chord) const;

    struct Connection;
    std::unique_ptr<Connection> m_display;
};

} // namespace tesra::platform::linux_host
