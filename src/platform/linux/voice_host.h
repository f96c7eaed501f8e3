#pragma once

#include "platform/voice/push_to_talk_gesture.h"

#include <QCoroTask>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>

#include <memory>

class QSocketNotifier;
class QWidget;

namespace tesra::platform {
class ChannelRegistry;
}

namespace tesra::platform::linux_host {

class EwmhWindows;
class VoiceOverlay;

// The native side of "tesra/voice" on an X11 desktop. The push-to-talk key (Right Alt) is observed, never
// grabbed, through XInput2 raw key events on the root window, so it keeps working as a modifier in every
// application; the gesture events go back to the app on the same channel. Text is typed into the focused
// window with XTest, characters the keyboard map lacks through a spare key code mapped for the moment, so
// the clipboard is never touched.
class VoiceHost {
public:
    VoiceHost(ChannelRegistry& channels, EwmhWindows& windows);
    ~VoiceHost();
    VoiceHost(const VoiceHost&) = delete;
    VoiceHost& operator=(const VoiceHost&) = delete;

    QCoro::Task<QVariant> handle(QString method, QVariant arguments);

    // Whether the key monitor runs.
    // The overlay window while it shows (for tests).
    [[nodiscard]] QWidget* overlay() const;

private:
    struct Display;
    bool startMonitor();
    void stopMonitor();
    void readKeys();
    [[nodiscard]] QString frontmostName() const;
    [[nodiscard]] bool frontmostBlocked(const QString& name) const;
    [[nodiscard]] bool modifiersHeld() const;
    // False when a character could not be typed (no XTest, no spare key code).
    bool type(const QString& text);
    void restoreKeys();

    ChannelRegistry& m_channels;
    EwmhWindows& m_windows;
    std::unique_ptr<Display> m_display;
    std::unique_ptr<QSocketNotifier> m_notifier;
    PushToTalkGesture m_gesture;
    QSet<QString> m_blocklist;
    bool m_controlDown = false;
    std::unique_ptr<VoiceOverlay> m_overlay;
    QTimer m_restoreKeys;
};

} // namespace tesra::platform::linux_host
