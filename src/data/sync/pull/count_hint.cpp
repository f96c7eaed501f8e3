#include "data/sync/pull/count_hint.h"

#include "data/sync/engine/account_items.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <algorithm>

namespace tesra::sync {

CountHint::CountHint(const Clock& clock, TimerSource& timers, AccountItems& items, std::function<void()> lookNow)
    : m_clock(clock), m_timers(timers), m_items(items), m_lookNow(std::move(lookNow)) {}

CountHint::~CountHint() = default;

CountHint::Look CountHint::look() const {
    return {.far = m_rising && !m_farDone, .whole = m_wholeDue && ((m_rising && m_farDone) || m_nudgeWhole)};
}

std::chrono::milliseconds CountHint::gap() const {
    return kBackoff[m_shortNext ? 0 : std::clamp<qsizetype>(m_step, 0, std::size(kBackoff) - 1)];
}

qint64 CountHint::above(const Levels& levels, const Levels& ref) const {
    return m_keepsDeleted ? levels.keeping - ref.keeping : levels.dropping - ref.dropping;
}

void CountHint::passBegins(bool whole) {
    if (!whole) return;
    const qint64 now = m_clock.steadyMs();
    m_walkBeganMs = now;
    m_beforeWalk = m_last;
    m_foundBeforeWalk = m_items.found();
    m_walkForCount = m_rising || m_nudgeWhole;
    m_wholeDue = m_nudgeWhole = false;
    m_timer.reset();
}

void CountHint::counted(std::optional<qint64> count, bool listedFar, bool whole, bool foundBehind) {
    const std::optional<qint64> walkBegan = whole ? std::exchange(m_walkBeganMs, std::nullopt) : std::nullopt;
    const std::optional<Levels> before = std::exchange(m_beforeWalk, std::nullopt);
    if (!count || !m_items.known()) return;
    const qint64 now = m_clock.steadyMs();
    const qint64 added = m_items.added();
    const qint64 removed = m_items.removedCount();
    const Levels levels{.dropping = *count - m_items.size(), .keeping = *count - added};
    if (!m_base) {
        // At first the account should count what is known here; whatever it counts beyond is looked for.
        m_base = Levels{.dropping = 0, .keeping = levels.keeping - std::max<qint64>(0, levels.dropping)};
        m_explained = *m_base;
    } else if (m_lastCount) {
        // Items were taken away: a count that fell with them drops deleted items, one that stayed where the items
        // this device placed put it keeps counting them. The fall and the removals may be seen a count apart (the
        // list that brought the tombstones came after the count that fell), so both are summed until they say which;
        // only a fall or a stay clearer than the count wanders does. A walk that found items says nothing: the count
        // had them before.
        const qint64 taken = removed - m_lastRemoved;
        const qint64 moved = *count - *m_lastCount - (added - m_lastAdded);
        if (m_items.found() != m_lastFound) {
            m_sumMoved = m_sumTaken = 0;
        } else {
            m_sumMoved += moved;
            m_sumTaken += taken;
            if (m_sumTaken > 2 * m_wander && m_sumMoved <= -m_sumTaken + m_wander) {
                m_keepsDeleted = false;
                m_sumMoved = m_sumTaken = 0;
            } else if (m_sumTaken > 2 * m_wander && std::abs(m_sumMoved) <= m_wander) {
                // Read as dropping them until now, the level counting them drifted down with every deletion: it
                // starts from what the count showed missing before the removals that told, not from that drift
                // (which would read as a purge, and hide what was missing).
                if (!m_keepsDeleted) {
                    const qint64 shown = std::max<qint64>(0, levels.dropping - m_sumTaken - m_explained.dropping);
                    m_explained.keeping = levels.keeping - shown;
                    m_base->keeping = std::min(m_base->keeping, m_explained.keeping);
                }
                m_keepsDeleted = true;
                m_sumMoved = m_sumTaken = 0;
            }
            // With nothing taken away or placed, a count that moved one way and then back the other wanders by as
            // much: items that came unseen only raise it, and deletions not listed yet only lower it.
            if (taken == 0 && added == m_lastAdded && moved != 0) {
                if (m_lastIdleMove != 0 && (moved > 0) != (m_lastIdleMove > 0))
                    m_wander = std::clamp(std::min(std::abs(moved), std::abs(m_lastIdleMove)), m_wander, kSmallMove);
                m_lastIdleMove = moved;
            }
        }
    }
    const bool idle = m_lastCount && removed == m_lastRemoved && added == m_lastAdded && m_items.found() == m_lastFound;
    m_lastCount = count;
    m_lastAdded = added;
    m_lastRemoved = removed;
    m_lastFound = m_items.found();
    m_last = levels;

    if (walkBegan) {
        // The back-off runs from the walks that ended: one the server failed or paused is tried again at the next
        // pass that counts, not a whole step later.
        m_lastWholeMs = *walkBegan;
        const bool found = m_items.found() > m_foundBeforeWalk;
        // Only items no shorter list could bring tell that the walk found what the count was looked for: an item
        // just copied elsewhere that it listed before its nudge came says nothing of the count.
        const qint64 roseMeanwhile = before ? above(levels, *before) : 0;
        m_verdict = Verdict{
            .walkBeganMs = *walkBegan, .countedAtMs = now, .explainedBefore = m_explained, .stepBefore = m_step};
        // A walk that found nothing while the count stayed put earns a longer wait before the next; one the count
        // rose around by more than it wanders may have just missed what was stored.
        if (foundBehind)
            m_step = 0;
        else if (roseMeanwhile <= m_wander)
            m_step = std::min(m_step + 1, int(std::size(kBackoff)) - 1);
        // The binding's walk and the day's were not asked for by the count: what it shows missing after them (a
        // third device's import stored as they ended) is looked for at the shortest wait, the step counting on
        // from there once that walk ends.
        m_shortNext = !std::exchange(m_walkForCount, false);
        // What the walk left beyond what it listed is the account's own only when nothing stored or deleted around
        // it can explain it: it found nothing new, the count did not rise while it ran, no nudge came since it began
        // (and none that nothing explains comes within kNudgeLatency, see nudgeUnexplained()).
        const bool clean = !found && roseMeanwhile <= 0 && (!m_lastNudgeMs || *m_lastNudgeMs < *walkBegan);
        if (clean) m_explained = levels;
    }

    // Read as an account that keeps its deleted items, a count that fell clearly below what is explained stopped
    // counting some of them (a server that purges old deletions): what is explained falls with it.
    if (m_keepsDeleted && levels.keeping < m_explained.keeping - m_wander) {
        m_explained.keeping = levels.keeping + m_wander;
        m_base->keeping = std::min(m_base->keeping, m_explained.keeping);
    }
    // A count that stays clearly below what it should count, twice with nothing placed, found or taken away between
    // (a deletion not listed yet lowers it for a pass at most), is off lower than it was: what it should count falls
    // with it, set aside or not, or a rise from there would stay hidden below. It falls to the lower of the two
    // counts: what came unseen between them (an import) stays a rise.
    const bool below = above(levels, m_explained) < -m_wander;
    if (below && idle && m_lowBefore) {
        const qint64 by = std::max(-above(*m_lowBefore, m_explained), -above(levels, m_explained)) - m_wander;
        for (Levels* l : {&m_explained, &*m_base}) {
            l->dropping -= by;
            l->keeping -= by;
        }
    }
    m_lowBefore = below ? std::optional<Levels>(levels) : std::nullopt;
    qint64 rise = above(levels, m_explained);
    // Read as an account that keeps its deleted items, the count does not show items that came while as many were
    // deleted: when it would show them read the other way, they are looked for kDoubtWait later, if still so.
    if (rise <= 0 && m_keepsDeleted && levels.dropping > m_explained.dropping) {
        if (!m_doubtSinceMs) m_doubtSinceMs = now;
        if (now - *m_doubtSinceMs >= std::chrono::milliseconds(kDoubtWait).count())
            rise = levels.dropping - m_explained.dropping;
    } else if (rise <= 0) {
        m_doubtSinceMs.reset();
    }
    // Part of it was found meanwhile: what is left is what is looked for.
    if (m_rising) m_lookedFor = std::min(m_lookedFor, rise);
    if (rise > 0 && (!m_rising || rise > m_lookedFor + kSmallMove)) {
        // The count rose, or rose further by more than a few while what it rose by was looked for: what was set
        // aside is looked for with it, and a rise by more than a count may wander (noise, not items) starts the
        // back-off over.
        m_farDone = false;
        m_rising = true;
        m_explained = *m_base;
        const qint64 all = std::max(rise, above(levels, m_explained));
        if (all - m_lookedFor > kSmallMove) m_step = 0;
        m_lookedFor = all;
    } else if (rise <= 0) {
        m_lookedFor = 0;
        m_rising = false;
        if (!m_nudgeWhole) {
            m_wholeDue = false;
            m_timer.reset();
        }
    }
    // A nudge that no list short of the whole account explained, heard since the last walk of it began, backs the
    // rise: items were stored further back than those lists reach (an import of old history), not a count that
    // wanders. They are looked for at the shortest wait, however many walks found nothing before.
    if (m_rising && m_step > 0 && m_unexplainedMs && (!m_lastWholeMs || *m_unexplainedMs >= *m_lastWholeMs)) m_step = 0;
    if (listedFar) m_farDone = true;
    if (m_rising && m_farDone) armWhole();
}

void CountHint::armWhole() {
    if (m_wholeDue) return;
    const qint64 now = m_clock.steadyMs();
    const qint64 dueMs = m_lastWholeMs ? *m_lastWholeMs + gap().count() : now;
    // A look armed for later than the back-off now asks (its step started over) is armed again for then.
    if (m_timer && m_timer->isActive() && m_timerDueMs <= dueMs) return;
    if (dueMs <= now) {
        m_timer.reset();
        m_wholeDue = true;
        return;
    }
    m_timerDueMs = dueMs;
    m_timer = m_timers.singleShot(std::chrono::milliseconds(dueMs - now), [this] {
        m_wholeDue = true;
        m_lookNow();
    });
}

void CountHint::nudged(qint64 heardMs) { m_lastNudgeMs = std::max(m_lastNudgeMs.value_or(heardMs), heardMs); }

void CountHint::nudgeUnexplained(qint64 heardMs) {
    m_unexplainedMs = std::max(m_unexplainedMs.value_or(heardMs), heardMs);
    const std::optional<Verdict> verdict = std::exchange(m_verdict, std::nullopt);
    if (!verdict || heardMs < verdict->walkBeganMs || heardMs - verdict->countedAtMs > kNudgeLatency.count()) return;
    m_explained = verdict->explainedBefore;
    m_step = verdict->stepBefore;
    if (m_last && above(*m_last, m_explained) > 0) {
        m_rising = true;
        m_lookedFor = above(*m_last, m_explained);
        m_farDone = true;
        m_timer.reset();
        m_wholeDue = false;
        armWhole();
    }
}

void CountHint::nudgeBeyondFar(qint64 heardMs) {
    m_unexplainedMs = std::max(m_unexplainedMs.value_or(heardMs), heardMs);
    m_nudgeWhole = true;
    if (!m_lastWholeMs || heardMs >= *m_lastWholeMs) m_step = 0;
    armWhole();
}

void CountHint::forgetAccount() {
    m_base.reset();
    m_explained = {};
    m_keepsDeleted = false;
    m_wander = 0;
    m_doubtSinceMs.reset();
    m_lastCount.reset();
    m_lastAdded = m_lastRemoved = m_lastFound = 0;
    m_sumMoved = m_sumTaken = 0;
    m_lastIdleMove = 0;
    m_lowBefore.reset();
    m_last.reset();
    m_rising = m_farDone = m_wholeDue = m_nudgeWhole = false;
    m_lookedFor = 0;
    m_step = 0;
    m_lastWholeMs.reset();
    m_timer.reset();
    m_walkBeganMs.reset();
    m_beforeWalk.reset();
    m_walkForCount = m_shortNext = false;
    m_unexplainedMs.reset();
    m_lastNudgeMs.reset();
    m_verdict.reset();
}

void CountHint::stop() { forgetAccount(); }

} // namespace tesra::sync
