#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::ui {

// Polls, once a second for at most 180 checks, whether the application may press keys for the user, and calls
// `onGranted` once when it first may. At most one check runs at a time; an answer that arrives after `cancel`
// is ignored.
class AccessibilityGrantWatcher final : public QObject {
    Q_OBJECT
public:
    using Check = std::function<QCoro::Task<bool>(bool prompt)>;
    static constexpr int kChecks = 180;
    static constexpr auto kInterval = std::chrono::seconds(1);

    AccessibilityGrantWatcher(Check check, std::function<void()> onGranted, TimerSource& timers,
                              QObject* parent = nullptr);
    ~AccessibilityGrantWatcher() override;

    // Restarts the count at 180.
    void start();
    // Safe when idle.
    void cancel();
    [[nodiscard]] bool polling() const { return bool(m_timer); }
    [[nodiscard]] int remaining() const { return m_remaining; }

private:
    QCoro::Task<void> tick();

    Check m_check;
    std::function<void()> m_onGranted;
    TimerSource& m_timers;
    std::unique_ptr<TimerHandle> m_timer;
    int m_remaining = 0;
    bool m_inFlight = false;
    // Which start a check belongs to, so an answer for a cancelled series changes nothing.
    quint64 m_series = 0;
};

} // namespace tesra::ui
