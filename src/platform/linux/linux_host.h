#pragma once

#include "platform/channel/channel_registry.h"
#include "platform/linux/autostart_entry.h"
#include "platform/linux/clipboard_host.h"
#include "platform/linux/ewmh_windows.h"
#include "platform/linux/focus_reader.h"
#include "platform/linux/freedesktop_notifier.h"
#include "platform/linux/input_host.h"
#include "platform/linux/promotion_sound.h"
#include "platform/linux/voice_host.h"
#include "platform/linux/window_presenter.h"
#include "platform/linux/x11_global_hotkeys.h"

#include <functional>

namespace tesra::platform::linux_host {

struct LinuxHostOptions {
    QString autostartFolder = defaultAutostartFolder();
    QString executable; // empty: this program
    QStringList soundRoots = defaultSoundRoots();
};

// The native side of the application's method channels on a Linux X11 desktop: "tesra/clipboard",
// "tesra/input", "tesra/frontmost", "tesra/activate", "tesra/login_item", "tesra/sound",
// "tesra/native_toast" and "tesra/voice". Requests that need X11 fail with "unavailable" in other sessions, which the
// facades read as their defaults. The caret position and the words around a copied selection come from the
// accessibility bus; without it, or for an application that publishes nothing there, they answer null (and the copy
// context the window title alone).
class LinuxHost {
public:
    // Registers every channel's handler on `channels`, which must outlive this host.
    LinuxHost(ChannelRegistry& channels, LinuxHostOptions options = {});
    ~LinuxHost();
    LinuxHost(const LinuxHost&) = delete;
    LinuxHost& operator=(const LinuxHost&) = delete;

    // The application's one window, which "tesra/activate" shows, raises and hides.
    void setWindow(QWidget* window) { m_presenter.setWindow(window); }
    // What "tesra/native_toast" shows: the application draws the animated toast in a window of its own; true when
    // it was shown. Without one the request fails, and the app shell posts its own notice instead.
    void setGemToast(std::function<bool()> show) { m_gemToast = std::move(show); }

    [[nodiscard]] ClipboardHost& clipboard() { return m_clipboard; }
    // The desktop's notification service and the system-wide hotkeys, for the app shell.
    [[nodiscard]] DesktopNotifier& notifier() { return m_notifier; }
    [[nodiscard]] platform::GlobalHotkeys& hotkeys() { return m_hotkeys; }
    [[nodiscard]] VoiceHost& voice() { return *m_voice; }

private:
    QCoro::Task<QVariant> frontmost(QString method, QVariant arguments);
    QCoro::Task<QVariant> activate(QString method, QVariant arguments);
    QCoro::Task<QVariant> loginItem(QString method, QVariant arguments);
    QCoro::Task<QVariant> sound(QString method, QVariant arguments);
    QCoro::Task<QVariant> nativeToast(QString method, QVariant arguments);

    ChannelRegistry& m_channels;
    ClipboardHost m_clipboard;
    EwmhWindows m_windows;
    FocusReader m_focus{m_windows};
    InputHost m_input;
    WindowPresenter m_presenter;
    AutostartEntry m_autostart;
    PromotionSound m_sound;
    FreedesktopNotifier m_notifier;
    X11GlobalHotkeys m_hotkeys;
    std::unique_ptr<VoiceHost> m_voice;
    std::function<bool()> m_gemToast;
};

} // namespace tesra::platform::linux_host
