#pragma once

#include "platform/hotkeys/system_hot_key.h"

#include <functional>

namespace tesra::platform {

// The system-wide hotkey registry: the app shell unregisters everything, then registers each binding's
// SystemHotKey and marks the ones that fail.
class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;
    // False when the chord cannot be had: another application holds it, the key has no code on this
    // keyboard, or the session offers no global grabs.
    virtual bool registerHotKey(const SystemHotKey& hotKey, std::function<void()> onPressed) = 0;
    virtual void unregisterHotKey(const QUuid& identifier) = 0;
    virtual void unregisterAll() = 0;
};

} // namespace tesra::platform
