#pragma once

#include "platform/hotkeys/global_hotkeys.h"

#include <QList>
#include <QSet>

#include <algorithm>

namespace tesra::platform {

// A hotkey registry for tests: keeps the registrations in order, refuses the keys the test says another
// application holds, and presses a chord as the user would.
class FakeGlobalHotkeys final : public GlobalHotkeys {
public:
    struct Registration {
        SystemHotKey hotKey;
        std::function<void()> onPressed;
    };

    // Usages whose registration fails.
    QSet<qint64> taken;

    bool registerHotKey(const SystemHotKey& hotKey, std::function<void()> onPressed) override {
        if (taken.contains(hotKey.usage)) return false;
        m_registered.append({hotKey, std::move(onPressed)});
        return true;
    }
    void unregisterHotKey(const QUuid& identifier) override {
        m_registered.removeIf([&](const Registration& r) { return r.hotKey.identifier == identifier; });
    }
    void unregisterAll() override { m_registered.clear(); }

    [[nodiscard]] const QList<Registration>& registered() const { return m_registered; }
    [[nodiscard]] bool isRegistered(qint64 usage, const QList<HotkeyModifier>& modifiers) const {
        return find(usage, modifiers) != nullptr;
    }
    // Runs the handler of the chord; false when nothing holds it.
    bool press(qint64 usage, const QList<HotkeyModifier>& modifiers) const {
        const Registration* found = find(usage, modifiers);
        if (!found) return false;
        found->onPressed();
        return true;
    }

private:
    [[nodiscard]] const Registration* find(qint64 usage, const QList<HotkeyModifier>& modifiers) const {
        const auto it = std::find_if(m_registered.begin(), m_registered.end(), [&](const Registration& r) {
            return r.hotKey.usage == usage && QSet(r.hotKey.modifiers.begin(), r.hotKey.modifiers.end()) ==
                                                  QSet(modifiers.begin(), modifiers.end());
        });
        return it == m_registered.end() ? nullptr : &*it;
    }
    QList<Registration> m_registered;
};

} // namespace tesra::platform
