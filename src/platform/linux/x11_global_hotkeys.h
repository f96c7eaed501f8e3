#pragma once

#include "platform/hotkeys/global_hotkeys.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

namespace tesra::platform::linux_host {

// Global hotkeys as passive key grabs on the root window of Qt's own X connection, one per Num Lock / Caps
// Lock combination (a grab matches the exact modifier state, locks included). The key presses arrive through
// a native event filter. A grab another client already holds fails with BadAccess, and the hotkey is
// reported as failed with none of its variants kept.
class X11GlobalHotkeys final : public platform::GlobalHotkeys, public QAbstractNativeEventFilter {
public:
    X11GlobalHotkeys();
    ~X11GlobalHotkeys() override;
    X11GlobalHotkeys(const X11GlobalHotkeys&) = delete;
    X11GlobalHotkeys& operator=(const X11GlobalHotkeys&) = delete;

    bool registerHotKey(const SystemHotKey& hotKey, std::function<void()> onPressed) override;
    void unregisterHotKey(const QUuid& identifier) override;
    void unregisterAll() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        std::function<void()> onPressed;
    };
    void ungrab(const Grab& grab) const;
    [[nodiscard]] QList<quint16> lockVariants() const;

    QHash<QUuid, Grab> m_grabs;
    quint16 m_numLockMask = 0;
};

// X modifier mask of a hotkey's modifiers: Control, Shift, Mod1 (Alt) and Mod4 (Super for the Command key).
[[nodiscard]] quint16 x11ModifierMask(const QList<HotkeyModifier>& modifiers);
// The X key code of a HID keyboard usage: servers with the evdev keymap (every current X server) number keys
// as the kernel's evdev code plus 8.
[[nodiscard]] std::optional<quint8> x11KeycodeForUsage(qint64 usage);

} // namespace tesra::platform::linux_host
