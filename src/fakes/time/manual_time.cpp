/*
 * Runs timers against a steady reading that moves only on request. Each timer is an entry shared
 * by the list here and the handle its starter holds; cancelling marks the entry, and the next
 * fireNext() or advance() sweeps it out. Both pick the earliest entry, move time to it, rearm or
 * retire it, then run its callback.
 */
#include "fakes/time/manual_time.h"

#include <algorithm>

namespace tesra {

struct ManualTime::Entry {
    qint64 due = 0;      // on the steady reading
    qint64 interval = 0; // 0 for a single shot
    quint64 seq = 0;     // keeps timers due at the same moment in the order they were started
    bool active = true;
    std::function<void()> fire;
};

class ManualTime::Handle final : public TimerHandle {
public:
    explicit Handle(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
    // Dropping the handle cancels the timer, so whoever starts one must keep the handle for as
    // long as it should fire.
    ~Handle() override { cancel(); }
    [[nodiscard]] bool isActive() const override { return m_entry->active; }
    void cancel() override { m_entry->active = false; }

private:
    std::shared_ptr<Entry> m_entry;
};

ManualTime::ManualTime(qint64 startMs) : m_now(startMs) {}

ManualTime::~ManualTime() = default;

std::unique_ptr<TimerHandle> ManualTime::add(qint64 delay, qint64 interval, std::function<void()> fire) {
    auto entry = std::make_shared<Entry>();
    // A negative delay counts as zero: due now, but fired only by the next advance or fireNext(),
    // never from inside this call.
    entry->due = m_steady + std::max<qint64>(0, delay);
    entry->interval = interval;
    entry->seq = m_seq++;
    entry->fire = std::move(fire);
    m_entries.append(entry);
    return std::make_unique<Handle>(entry);
}

std::unique_ptr<TimerHandle> ManualTime::singleShot(std::chrono::milliseconds delay, std::function<void()> fire) {
    return add(delay.count(), 0, std::move(fire));
}

std::unique_ptr<TimerHandle> ManualTime::repeating(std::chrono::milliseconds interval, std::function<void()> fire) {
    // At least 1, because 0 marks a single shot. A zero interval fires first at the present
    // moment, then every millisecond.
    return add(interval.count(), std::max<qint64>(1, interval.count()), std::move(fire));
}

void ManualTime::advanceSettling(qint64 ms, const std::function<void()>& settle) {
    // The end is fixed up front and the rest worked out anew each round: over 100 ms with one
    // timer at 30, the timer fires and 70 ms remain.
    const qint64 end = m_steady + ms;
    settle();
    while (fireNext(end - m_steady))
        settle();
    // fireNext() leaves time alone when nothing is due, so this covers the remaining stretch.
    advance(end - m_steady);
    settle();
}

bool ManualTime::fireNext(qint64 ms) {
    const qint64 target = m_steady + std::max<qint64>(0, ms);
    m_entries.removeIf([](const std::shared_ptr<Entry>& e) { return !e->active; });
    auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
        return a->due != b->due ? a->due < b->due : a->seq < b->seq;
    });
    if (next == m_entries.end() || (*next)->due > target) return false;
    std::shared_ptr<Entry> entry = *next;
    moveTo(entry->due);
    if (entry->interval > 0) {
        // Counted from the due time, so the period does not drift. Rearming before the callback
        // lets the callback cancel it.
        entry->due += entry->interval;
        entry->seq = m_seq++;
    } else {
        entry->active = false;
    }
    auto fire = entry->fire;
    fire();
    return true;
}

void ManualTime::advance(qint64 ms) {
    const qint64 target = m_steady + std::max<qint64>(0, ms);
    for (;;) {
        m_entries.removeIf([](const std::shared_ptr<Entry>& e) { return !e->active; });
        auto next = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& a, const auto& b) {
            return a->due != b->due ? a->due < b->due : a->seq < b->seq;
        });
        if (next == m_entries.end() || (*next)->due > target) break;
        std::shared_ptr<Entry> entry = *next;
        moveTo(entry->due);
        if (entry->interval > 0) {
            entry->due += entry->interval;
            // A new number puts it behind timers already waiting for the same moment.
            entry->seq = m_seq++;
        } else {
            entry->active = false;
        }
        // Copy: the callback may cancel its own timer and release the function it runs in.
        auto fire = entry->fire;
        fire();
    }
    moveTo(target);
}

void ManualTime::moveTo(qint64 steady) {
    // Never goes back: a timer may be overdue, or a callback may itself have advanced time past
    // the target.
    if (steady <= m_steady) return;
    m_now += steady - m_steady;
    m_steady = steady;
}

int ManualTime::pendingTimers() const {
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e->active; }));
}

std::optional<qint64> ManualTime::nextDueMs() const {
    std::optional<qint64> next;
    for (const auto& entry : m_entries) {
        if (entry->active && (!next || entry->due < *next)) next = entry->due;
    }
    // Turns a steady time into a wall time: with the wall at 10500, steady at 500 and a timer due
    // at 800, the answer is 10800.
    if (next) *next += m_now - m_steady;
    return next;
}

} // namespace tesra
