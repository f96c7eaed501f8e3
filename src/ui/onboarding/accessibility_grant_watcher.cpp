/*
 * Asks an injected asynchronous check on a repeating timer until it answers yes, the count runs
 * out or the owner cancels. Starting, and cancelling a running timer, moves a series number that
 * tick() compares across its await, because a check already under way is not stopped.
 */
#include "ui/onboarding/accessibility_grant_watcher.h"

#include "util/time/timer_source.h"

#include <QPointer>

namespace tesra::ui {

AccessibilityGrantWatcher::AccessibilityGrantWatcher(Check check, std::function<void()> onGranted, TimerSource& timers,
                                                     QObject* parent)
    : QObject(parent), m_check(std::move(check)), m_onGranted(std::move(onGranted)), m_timers(timers) {}

AccessibilityGrantWatcher::~AccessibilityGrantWatcher() = default;

void AccessibilityGrantWatcher::start() {
    cancel();
    m_remaining = kChecks;
    ++m_series;
    m_timer = m_timers.repeating(kInterval, [this] { tick(); });
}

void AccessibilityGrantWatcher::cancel() {
    if (m_timer) ++m_series;
    m_timer.reset();
}

QCoro::Task<void> AccessibilityGrantWatcher::tick() {
    // A tick that finds a check running does nothing and does not count.
    if (m_inFlight) co_return;
    m_inFlight = true;
    const quint64 series = m_series;
    QPointer<AccessibilityGrantWatcher> self(this);
    bool trusted = false;
    try {
        trusted = co_await m_check(false);
    } catch (...) {
        if (self) m_inFlight = false;
        throw;
    }
    if (!self) co_return;
    m_inFlight = false;
    // A restart during the await leaves a new timer running, so the series must match too; a stale
    // answer neither grants nor uses up a check.
    if (!m_timer || series != m_series) co_return;
    if (trusted) {
        cancel();
        m_onGranted();
        co_return;
    }
    if (--m_remaining <= 0) cancel();
}

} // namespace tesra::ui
