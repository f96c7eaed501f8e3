#pragma once

#include <QtGlobal>

#include <chrono>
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

// The account's count of its items (its summary's kept and history counts) as a hint that the lists missed some:
// items pushed long after the time they were stamped with (changed offline, an import of old history), older than
// any list from the cursors reaches back.
//
// The count is set against what this device knows of the account (AccountItems) in the way the account counts:
// either it drops deleted items from its count (then it should count the items known here) or it keeps counting them
// (then it should rise by the items that came to be known here, and no more). Which way shows when items are taken
// away: the count falls with them or it does not; the latest count taken after such a change says which. Above what
// it should count, items are missing. That rise is looked for by a list that reaches as far back as a device's clock
// can be off (kFarSecs), and, when that does not bring it, by a walk of the whole account. What such a walk leaves
// the count beyond what it listed is set aside as the account's own (items it counts but never lists, a count that
// is simply off) only when nothing stored or deleted around that walk can explain it: the walk found nothing new,
// the count did not rise while it ran, and no nudge came from its start to the count after it (a nudge heard within
// kNudgeLatency after, that nothing explained, undoes it). It stops being set aside when the count rises again: all
// of it is looked for once more. Walks of the whole account that find nothing keep a back-off (kBackoff), measured
// on the steady clock, which starts over when the count rises again by more than kSmallMove; a walk the count rose
// around by more than it was seen to wander, with nothing found, keeps its place in the back-off. A count wanders by
// as much as it was seen to move one way and back while nothing changed here (at most kSmallMove): items that come
// unseen only ever raise it, and deletions not listed yet only lower it. The way the account counts is told only by
// falls or stays clearer than its wander.
class CountHint {
public:
    static constexpr std::chrono::seconds kBackoff[] = {std::chrono::seconds(30), std::chrono::minutes(10),
                                                        std::chrono::hours(1), std::chrono::hours(4)};
    // A rise by no more than this may be a count wandering (noise, not items): it starts no back-off over, and while a
    // rise is looked for, a further one this small is looked for with it. The most a count is taken to wander by.
    static constexpr qint64 kSmallMove = 5;
    // How long a count read as one that keeps its deleted items may hide items that came before they are looked for.
    static constexpr std::chrono::hours kDoubtWait{1};
    // An item stored just after a walk ended may already be in the count taken after it, while its nudge comes
    // a moment later.
    static constexpr std::chrono::milliseconds kNudgeLatency{1'000};

    // `lookNow`: a pass should look now (a rise, or the walk of the whole account became due).
    CountHint(const Clock& clock, TimerSource& timers, AccountItems& items, std::function<void()> lookNow);
    ~CountHint();
    CountHint(const CountHint&) = delete;
    CountHint& operator=(const CountHint&) = delete;

    // What the count asks of the next pass.
    struct Look {
        bool far = false;
        bool whole = false;
    };
    [[nodiscard]] Look look() const;

    // A pass begins; `whole`: it walks the whole account.
    void passBegins(bool whole);
    // A pass's lists all came in and the account counted `count` items (none: it did not say). `listedFar`: its items
    // reached kFarSecs back or further; `whole`: it walked the whole account; `foundBehind`: it wrote items from
    // behind the overlap (ones no poll or nudge could bring).
    void counted(std::optional<qint64> count, bool listedFar, bool whole, bool foundBehind = false);
    // The socket said the account changed (heard at `heardMs`, on the steady clock).
    void nudged(qint64 heardMs);
    // A nudge heard at `heardMs` brought nothing that explains it: when it came during the last walk of the whole
    // account or within kNudgeLatency after its count, what that walk decided (a set-aside, a step of the back-off)
    // is undone, as an item stored around it may be what it missed.
    void nudgeUnexplained(qint64 heardMs);

    // A nudge heard at `heardMs` brought nothing even by a list as far back as a clock can be off: what changed was
    // stored further back (an import of old history), shown by the count or not. The whole account is walked for
    // it, at the back-off's shortest wait.
    void nudgeBeyondFar(qint64 heardMs);

    // Another account's count tells nothing of this one's.
    void forgetAccount();
    // Unbound: no look is armed either.
    void stop();

private:
    // The count against what is known here: beyond the items known (an account that drops deleted items), and beyond
    // the items that came to be known (one that keeps counting them).
    struct Levels {
        qint64 dropping = 0;
        qint64 keeping = 0;
    };
    // How far `levels` lie above `ref`, read the way the account counts.
    [[nodiscard]] qint64 above(const Levels& levels, const Levels& ref) const;
    void armWhole();
    [[nodiscard]] std::chrono::milliseconds gap() const;

    const Clock& m_clock;
    TimerSource& m_timers;
    AccountItems& m_items;
    std::function<void()> m_lookNow;

    // The levels the account should count at with nothing set aside, and with what is set aside.
    std::optional<Levels> m_base;
    Levels m_explained;
    bool m_keepsDeleted = false;
    qint64 m_wander = 0;
    std::optional<qint64> m_doubtSinceMs; // since when the other reading shows items missing
    std::optional<qint64> m_lastCount;
    qint64 m_lastAdded = 0;
    qint64 m_lastRemoved = 0;
    qint64 m_lastFound = 0;
    // How far the count moved beyond what this device placed, and how many items were taken away, since the way
    // the account counts was last told.
    qint64 m_sumMoved = 0;
    qint64 m_sumTaken = 0;
    qint64 m_lastIdleMove = 0; // how the count last moved while nothing was placed, found or taken away
    std::optional<Levels> m_last;
    std::optional<Levels> m_lowBefore; // the last count, when it lay clearly below what it should count

    bool m_rising = false;  // the count rose and what it rose by was not found yet
    qint64 m_lookedFor = 0; // how far it had risen when the look for it began
    bool m_farDone = false; // a list as far back as a clock can be off has looked for it
    bool m_wholeDue = false;
    bool m_nudgeWhole = false; // a nudge no list short of the whole account can explain asks for its walk

    // The back-off of walks of the whole account: its step, when the last began, and the look armed for when it ends.
    int m_step = 0;
    bool m_shortNext = false; // the last walk was not the count's: the next waits the shortest step
    std::optional<qint64> m_lastWholeMs;
    std::unique_ptr<TimerHandle> m_timer;
    qint64 m_timerDueMs = 0; // when the armed look fires, on the steady clock

    // The walk of the whole account under way: when it began, the levels before it, and what had been found then.
    std::optional<qint64> m_walkBeganMs;
    std::optional<Levels> m_beforeWalk;
    qint64 m_foundBeforeWalk = 0;
    bool m_walkForCount = false; // it began while the count was looked for (not the binding's or the day's walk)
    std::optional<qint64> m_lastNudgeMs;
    std::optional<qint64> m_unexplainedMs; // the last nudge nothing short of the whole account explained
    // What the last walk of the whole account decided, until a nudge around it is explained or the window passed.
    struct Verdict {
        qint64 walkBeganMs;
        qint64 countedAtMs;
        Levels explainedBefore;
        int stepBefore;
    };
    std::optional<Verdict> m_verdict;
};

} // namespace tesra::sync
