#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace tesra {

// A running timer; destroying the handle cancels it (RAII), so an owner that dies takes its timers along.
class TimerHandle {
public:
    virtual ~TimerHandle() = default;
    [[nodiscard]] virtual bool isActive() const = 0;
    virtual void cancel() = 0;
};

// Where timers come from. The system's many time windows (sync every 45 s, enrichment every 6 s, idle
// stops after 300 s, ...) are all built on this, so tests can step through them with ManualTime.
class TimerSource {
public:
    virtual ~TimerSource() = default;
    // Calls `fire` once after `delay`.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay,
                                                                  std::function<void()> fire) = 0;
    // Calls `fire` every `interval` until cancelled.
    [[nodiscard]] virtual std::unique_ptr<TimerHandle> repeating(std::chrono::milliseconds interval,
                                                                 std::function<void()> fire) = 0;
    // Resumes the awaiting coroutine after `delay`.
    [[nodiscard]] QCoro::Task<void> sleep(std::chrono::milliseconds delay);
};

// QTimer-backed timers on the calling thread's event loop.
class QtTimerSource final : public TimerSource {
public:
    std::unique_ptr<TimerHandle> singleShot(std::chrono::milliseconds delay, std::function<void()> fire) override;
    std::unique_ptr<TimerHandle> repeating(std::chrono::milliseconds interval, std::function<void()> fire) override;
    static QtTimerSource& instance();
};

} // namespace tesra
