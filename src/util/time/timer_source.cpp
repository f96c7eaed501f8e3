/*
 * Builds timers on QTimer, each owned by its handle, and a coroutine sleep on top of whichever
 * single shot the source provides. A QTimer fires only while its thread's event loop runs.
 */
#include "util/time/timer_source.h"

#include <QCoroSignal>
#include <QTimer>

namespace tesra {
namespace {

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(std::chrono::milliseconds delay, bool repeat, std::function<void()> fire) {
        m_timer.setSingleShot(!repeat);
        m_timer.setTimerType(Qt::PreciseTimer);
        // The callback lives in the connection, so it goes when the timer is destroyed.
        QObject::connect(&m_timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
        m_timer.start(delay);
    }
    [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }
    void cancel() override { m_timer.stop(); }

private:
    QTimer m_timer;
};

// Resolves the awaiting coroutine when the timer fires.
class SleepSignal final : public QObject {
    Q_OBJECT
public:
    Q_SIGNAL void done();
};

} // namespace

QCoro::Task<void> TimerSource::sleep(std::chrono::milliseconds delay) {
    // Declared before the timer, so destroyed after it: when a coroutine is dropped in mid-sleep,
    // the timer ends before the object its callback refers to.
    SleepSignal signal;
    auto timer = singleShot(delay, [&signal] { Q_EMIT signal.done(); });
    co_await qCoro(&signal, &SleepSignal::done);
}

std::unique_ptr<TimerHandle> QtTimerSource::singleShot(std::chrono::milliseconds delay, std::function<void()> fire) {
    return std::make_unique<QtTimerHandle>(delay, false, std::move(fire));
}

std::unique_ptr<TimerHandle> QtTimerSource::repeating(std::chrono::milliseconds interval, std::function<void()> fire) {
    return std::make_unique<QtTimerHandle>(interval, true, std::move(fire));
}

QtTimerSource& QtTimerSource::instance() {
    static QtTimerSource source;
    return source;
}

} // namespace tesra

#include "timer_source.moc"
