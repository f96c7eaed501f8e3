#include "data/sync/pull/count_hint.h"

#include "data/sync/engine/account_items.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <algorithm>

namespace tesra::sync {

CountHint::CountHint(const Clock& clock, TimerSource& timers, AccountItems& items, std::function<void()> lookNow)
    : m_clock(clock), m_timers(timers), m_items(items), m_lookNow(std::move(lookNow)) {}

CountHint::~CountHint() = default;

void CountHint::keep(std::optional<qint64> counted) {
    if (counted && !m_counted) m_counted = counted;
}

bool CountHint::wholeWalkNow(qint64 counted) {
    // Still missing: older than two hours, or stamped by a clock further behind than that. Until the walk of the
    // whole account is due, the passes do not look for them again.
    const qint64 now = m_clock.nowSecs();
    const qint64 wait = m_lastWalkAt + gap() - now;
    if (wait <= 0) return true;
    m_lookAt = now + wait;
    m_deferred = counted;
    // Due at the second the walk is, not a whole second after the moment this pass looked.
    const qint64 dueMs = (m_lastWalkAt + gap()) * 1'000 - m_clock.nowMs();
    m_timer = m_timers.singleShot(std::chrono::milliseconds(std::max<qint64>(0, dueMs)), [this] {
        if (!m_counted) m_counted = std::exchange(m_deferred, std::nullopt);
        m_lookNow();
    });
    return false;
}

bool CountHint::check(qint64 accountCount, bool looked, bool whole, bool found) {
    const qint64 removed = m_items.removedSinceCount();
    // A count that fell while items were removed follows removals: the account keeps no deleted items, and what it
    // counts beyond those held here is missing, however many were removed meanwhile.
    if (removed > 0 && m_lastCount && accountCount < *m_lastCount) m_followsRemovals = true;
    m_items.counted(accountCount, looked);
    m_lastCount = accountCount;
    if (whole) {
        m_withRemovals = 0;
        m_removedTimer.reset();
        // What the walk found explains the count; a count it left beyond what it listed, and nothing found, is the
        // account's own, and the next walk the count asks for waits longer.
        const int last = int(std::size(kBackoffSecs)) - 1;
        m_step = found || m_items.excused() == 0 ? 0 : std::min(m_step + 1, last);
        return false;
    }
    // Counted a moment after the walk ended: an item another device pushed in between counts as missing too. The
    // next pass, at once, looks for what is missing only when its own walk did not bring it either.
    qint64 missing = m_items.missing(accountCount);
    // The account may have kept what was deleted: so many are looked for later, when they are still missing.
    m_withRemovals =
        m_followsRemovals ? 0 : std::clamp<qint64>(m_withRemovals + removed, 0, std::max<qint64>(0, missing));
    missing -= m_withRemovals;
    // Risen by more than a few past what the last walk of the whole account left it at: not the count that walk
    // could not explain, whose back-off would hold these back for hours, but items that came since.
    if (missing > AccountItems::kSmallMove && m_step > 0) {
        m_step = 0;
        m_lookAt = 0;
    }
    if (m_withRemovals > 0 && !m_removedTimer)
        m_removedTimer = m_timers.singleShot(std::chrono::seconds(kRemovedWaitSecs), [this] {
            m_removedTimer.reset();
            if (m_items.missing(*m_lastCount) <= 0) return;
            if (!m_counted) m_counted = m_lastCount;
            m_lookNow();
        });
    if (missing <= 0 || m_counted || m_clock.nowSecs() < m_lookAt) return false;
    m_counted = accountCount;
    return true;
}

qint64 CountHint::gap() const { return kBackoffSecs[std::clamp<qsizetype>(m_step, 0, std::size(kBackoffSecs) - 1)]; }

void CountHint::forgetAccount() {
    m_counted.reset();
    m_lookAt = 0;
    m_step = 0;
    m_withRemovals = 0;
    m_lastCount.reset();
    m_followsRemovals = false;
    m_removedTimer.reset();
}

void CountHint::stop() {
    m_timer.reset();
    forgetAccount();
}

} // namespace tesra::sync
