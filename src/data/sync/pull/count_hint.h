#pragma once

#include <QtGlobal>

#include <functional>
#include <iterator>
#include <memory>
#include <optional>

namespace tesra {
class Clock;
class TimerSource;
class TimerHandle;
} // namespace tesra

namespace tesra::sync {

class AccountItems;

// The account's count of its items as a hint that walks missed some. When the account counts items no walk brought
// (see AccountItems), the next pass walks further back, and then the whole account, at most once in kGapSecs. Each
// walk of the whole account that leaves the count unexplained (it found nothing that the walks from the cursors had
// missed) sets the next one further off (kBackoffSecs): a count that is wrong, wanders or counts deleted items costs
// a walk of the whole account at most every few hours. A count that rose by no more than the items taken away here
// since it was last taken may count deleted items (an account that keeps them) as well as have missed some: so many
// are looked for kRemovedWaitSecs later, not at once (what it rose by beyond them is looked for as ever), until the
// count has once fallen with items taken away, which shows that the account keeps none.
class CountHint {
public:
    static constexpr qint64 kGapSecs = 30;
    static constexpr qint64 kBackoffSecs[] = {kGapSecs, 10 * 60, 3'600, 4 * 3'600};
    static constexpr qint64 kRemovedWaitSecs = 3'600;

    // `lookNow`: a pass should look for the missing items now (the walk of the whole account became due).
    CountHint(const Clock& clock, TimerSource& timers, AccountItems& items, std::function<void()> lookNow);
    ~CountHint();
    CountHint(const CountHint&) = delete;
    CountHint& operator=(const CountHint&) = delete;

    // The count a pass looks for (taken: a pass that does not finish gives it back with keep()).
    [[nodiscard]] std::optional<qint64> take() { return std::exchange(m_counted, std::nullopt); }
    // Looked for again by the next pass that comes (a poll, a retry or a nudge), unless that one has a count of its
    // own already.
    void keep(std::optional<qint64> counted);
    // A walk further back left `counted` items missing: whether the whole account is walked now. When that walk is
    // not due yet, the count waits until it is and then asks for a pass (lookNow).
    [[nodiscard]] bool wholeWalkNow(qint64 counted);
    // A walk of the whole account began at `now`.
    void walkedWhole(qint64 now) { m_lastWalkAt = now; }
    // After a pass whose walks ended: whether the account counts items no walk brought here, so that another pass,
    // at once, looks for them. `looked`: the pass walked the whole account looking for them; `whole`: it walked the
    // whole account; `found`: that walk brought items the others had missed.
    [[nodiscard]] bool check(qint64 accountCount, bool looked, bool whole, bool found);

    // Another account's count tells nothing of this one's.
    void forgetAccount();
    // Unbound: no look is armed either.
    void stop();

private:
    // How long after the last walk of the whole account the count may ask for the next.
    [[nodiscard]] qint64 gap() const;

    const Clock& m_clock;
    TimerSource& m_timers;
    AccountItems& m_items;
    std::function<void()> m_lookNow;
    // The account's count of its items when a pass found it counting some that no walk brought: the next pass
    // looks for them when its walk from the cursors did not bring them either.
    std::optional<qint64> m_counted;
    std::unique_ptr<TimerHandle> m_timer; // the next look, once the gap passed
    // Until when the count looks for nothing (the next walk of the whole account is not due), and the count it looks
    // for then.
    qint64 m_lookAt = 0;
    std::optional<qint64> m_deferred;
    // Walks of the whole account in a row that left the count unexplained (see kBackoffSecs).
    int m_step = 0;
    qint64 m_lastWalkAt = 0;
    // Of the items the account counts beyond those known here, how many rose with items taken away here, and the
    // look for them kRemovedWaitSecs after the first (with the last count taken).
    qint64 m_withRemovals = 0;
    std::optional<qint64> m_lastCount;
    // The count fell with items taken away: it follows removals, and none of what it counts beyond waits.
    bool m_followsRemovals = false;
    std::unique_ptr<TimerHandle> m_removedTimer;
};

} // namespace tesra::sync
