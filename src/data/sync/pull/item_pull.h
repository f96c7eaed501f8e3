#pragma once

#include "data/sync/engine/part_context.h"
#include "data/sync/pull/account_summary.h"
#include "data/sync/pull/count_hint.h"
#include "data/sync/pull/item_walk.h"
#include "data/sync/pull/tombstone_pull.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tesra {
class TimerHandle;
}

namespace tesra::sync {

class AiExchange;
class PullReach;
struct PullPass;

// One pull pass after another: items under a walk from the cursors (further back when a nudge or the account's
// count asks for it), then tombstones, AI records and the account summary, with the cursors saved once all of it
// has landed. A pass runs at a time; a nudge that comes meanwhile brings another once it ends. A pass that does not
// complete counts as a failure of the server's, and the screens show offline once the grace has passed, however
// the pushes fare.
class ItemPull {
public:
    // A nudged pull that brings nothing but this device's own changes back walks again from ClockLag::kMaxSecs
    // further back, and when that brings nothing either, the whole account, at most once in kDeepWalkGapSecs.
    static constexpr qint64 kDeepWalkGapSecs = 15 * 60;
    // The account nudges as it makes a change, and the socket pokes a moment after the last nudge it heard; a pass
    // that ran meanwhile (a poll's) may have brought that change already. A nudge heard while a pass ran, or within
    // this long after one ended, that brought something from elsewhere may as well have been for that.
    static constexpr std::chrono::milliseconds kNudgeLatency{1'000};
    // A walk paused over pages that brought nothing is resumed by a pass this long after, each pause waiting twice
    // as long up to kPauseCap.
    static constexpr std::chrono::milliseconds kPausePace{3'000};
    static constexpr std::chrono::milliseconds kPauseCap{30'000};
    // A walk that reaches further back than the cursors' (for a clock found behind, for a nudge nothing explained,
    // for items the account counts) lists every item since its start: on an account a busy desktop keeps filling,
    // hundreds of them each time. Each such walk holds the next one back this long for every item it listed, so
    // that on a small account they follow every nudge and on a large one they cost about what the walks from the
    // cursors do; a look asked for meanwhile comes once the pace has passed.
    static constexpr std::chrono::milliseconds kFurtherPace{250};

    // `flushSoon`: pulled items answered queued operations, which the outbox may send now.
    ItemPull(PartContext context, PullReach& reach, AiExchange& ai, std::function<void()> flushSoon);
    ~ItemPull();
    ItemPull(const ItemPull&) = delete;
    ItemPull& operator=(const ItemPull&) = delete;

    // One pass; nothing while one runs or nothing may be sent. Never throws for the server's answers.
    [[nodiscard]] QCoro::Task<void> run();
    // A pass now, or once the running one ends.
    void start();
    // The socket's poke: a pass that answers it, now or once the running one ends.
    void onNudge();
    // Whether the socket is connected, so that every change on the account nudges this device: passes nothing asked
    // for (polls, a paused walk going on) then list only what is newer than the cursors, and leave the overlap behind
    // them to the passes that answer nudges. A change of it asks for the overlap once: nudges may have been missed.
    void hearsNudges(bool connected);

    [[nodiscard]] bool running() const { return m_running; }
    // Since when passes fail without one completing.
    [[nodiscard]] std::optional<qint64> failingSinceMs() const { return m_failingSinceMs; }
    [[nodiscard]] const std::optional<AccountInfo>& accountInfo() const { return m_summary.info(); }

    // Another account: the unfinished walk, the count it looked for and the clocks' lag start over.
    void forgetAccount();
    // Unbound: the failure streak, the account summary and every armed pass end.
    void stop();

private:
    // Walks from `since`; whether the walk ended. A refused page fails the pass.
    [[nodiscard]] QCoro::Task<bool> walkItems(PullPass& pass, qint64 since);
    // Looks further back than the walk from the cursors reached: from ClockLag::kMaxSecs (or the clock lag, when
    // larger) further, unless the walk that ran from `walkedFrom` reached as far, then the whole account when that
    // found nothing for a nudge nothing explained (`unexplained`; `writtenBefore`: what the pass had written before)
    // or `counted` items are still missing, at most once in the gap of each. Whether the walks ended; `wholeAccount`
    // is set when the whole account was walked.
    [[nodiscard]] QCoro::Task<bool> walkFurther(PullPass& pass, bool unexplained, std::optional<qint64> counted,
                                                bool& wholeAccount, qint64 walkedFrom, int writtenBefore);
    // Walks further back keep their pace (kFurtherPace): whether the next may come now; a walk that listed `listed`
    // items sets it; a look that must wait for it is asked for again once it has passed.
    [[nodiscard]] bool furtherDue() const;
    void paceFurther(int listed);
    void waitForFurther();
    // A pass now, or right after the running one.
    void lookSoon();
    void failed();
    // After a pass whose walk paused: the next pass resumes it once the pace has passed, each pause waiting longer.
    void pacePausedWalk(bool paused);

    PartContext m_ctx;
    PullReach& m_reach;
    AiExchange& m_ai;
    ItemWalk m_walk;
    TombstonePull m_tombstones;
    AccountSummary m_summary;
    CountHint m_count;

    bool m_running = false;
    bool m_nudged = false; // the next pass answers a nudge nothing may have explained yet
    bool m_heard = false;  // the next pass answers a nudge, explained or not
    bool m_hearsNudges = false;
    bool m_overlapDue = true; // the next pass lists the overlap behind the cursors (see hearsNudges)
    bool m_again = false;     // a nudge came while a pass ran
    // Walks further back waiting for their pace: one reaching back by the clock lag, one for a nudge nothing
    // explained or for counted items.
    qint64 m_furtherDueAtMs = 0;
    std::unique_ptr<TimerHandle> m_furtherTimer;
    bool m_widenAsked = false;
    bool m_furtherAsked = false;
    // When the last pass that brought something from elsewhere ended (see kNudgeLatency); a nudge takes it.
    std::optional<qint64> m_newsEndedAtMs;
    qint64 m_lastDeepWalkAt = 0;
    // The pass that resumes a paused walk, and how long the next pause waits.
    std::unique_ptr<TimerHandle> m_pausedTimer;
    std::chrono::milliseconds m_pausedPace = kPausePace;
    // Pushes that go through end the server's failure streak; this one ends only with a pass that completes, so the
    // screens do not say all is synced while nothing comes in.
    std::optional<qint64> m_failingSinceMs;
    std::unique_ptr<TimerHandle> m_graceTimer;
};

} // namespace tesra::sync
