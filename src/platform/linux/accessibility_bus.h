#pragma once

#include <QDBusConnection>
#include <QDeadlineTimer>

#include <mutex>
#include <optional>

namespace tesra::platform::linux_host {

// The accessibility bus (AT-SPI2): a D-Bus bus of its own, separate from the session bus, where toolkits publish
// their windows and text fields for assistive technologies. The session bus's org.a11y.Bus service names its
// address and starts it when needed. The connection is made once and kept; a lost one is made anew.
//
// Blocking: run it on a worker thread. Thread-safe.
class AccessibilityBus {
public:
    AccessibilityBus() = default;
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // The connection, made now when there is none; none when the desktop runs no accessibility bus or it did not
    // answer before `deadline`.
    [[nodiscard]] std::optional<QDBusConnection> connection(QDeadlineTimer deadline);

private:
    // Logs why there is no bus, unless that was the last thing said about it.
    void reportMissing(const QString& why);

    std::timed_mutex m_mutex;
    std::optional<QDBusConnection> m_connection;
    int m_attempts = 0;
    std::optional<bool> m_joined; // what the log said last: joined, or no bus
};

} // namespace tesra::platform::linux_host
