#pragma once

#include "platform/channel/host_channels.h"

namespace tesra::platform {

// Bringing the application and its panel forward or away in the host's own way ("tesra/activate").
// Never throws; false tells the caller to fall back to the window manager.
class AppActivation {
public:
    static constexpr auto kChannel = "tesra/activate";
    explicit AppActivation(HostChannels& host) : m_host(host) {}

    QCoro::Task<void> activateApp();
    [[nodiscard]] QCoro::Task<bool> presentWindow(bool activate);
    [[nodiscard]] QCoro::Task<bool> dismissWindow();
    // Only meaningful on hosts that need the panel to take the keyboard explicitly; none here.
    [[nodiscard]] bool claimKeyboardFocus() const { return false; }

private:
    HostChannels& m_host;
};

// Launch at login ("tesra/login_item").
class LoginItem {
public:
    static constexpr auto kChannel = "tesra/login_item";
    explicit LoginItem(HostChannels& host) : m_host(host) {}

    [[nodiscard]] QCoro::Task<bool> isLaunchAtStartupEnabled();
    // True when the registration was changed as asked.
    [[nodiscard]] QCoro::Task<bool> setLaunchAtStartup(bool enable);

private:
    HostChannels& m_host;
};

// The promotion sound ("tesra/sound") and the host's animated toast ("tesra/native_toast").
class HostFeedback {
public:
    static constexpr auto kSoundChannel = "tesra/sound";
    static constexpr auto kToastChannel = "tesra/native_toast";
    static constexpr auto kPromotionSound = "assets/sounds/tesra-sound.wav";
    explicit HostFeedback(HostChannels& host) : m_host(host) {}

    [[nodiscard]] QCoro::Task<bool> playPromotionSound();
    // A host that answers nothing did show its toast; only a failure means "show your own notice".
    [[nodiscard]] QCoro::Task<bool> showNativeGemToast();

private:
    HostChannels& m_host;
};

} // namespace tesra::platform
