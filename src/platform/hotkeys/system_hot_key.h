#pragma once

#include <QList>
#include <QUuid>

namespace tesra::platform {

enum class HotkeyModifier { control, alt, shift, meta };

// What the system-wide hotkey facility registers: a physical key by HID usage, its modifiers, and a fresh
// identifier per registration.
struct SystemHotKey {
    qint64 usage = 0;
    QList<HotkeyModifier> modifiers;
    QUuid identifier;
    bool systemWide = true;
};

} // namespace tesra::platform
