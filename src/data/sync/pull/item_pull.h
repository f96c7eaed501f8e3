#pragma once

#include "data/sync/engine/part_context.h"
#include "data/sync/pull/account_summary.h"
#include "data/sync/pull/count_hint.h"
#include "data/sync/pull/item_walk.h"
#include "data/sync/pull/pull_plan.h"
#include "data/sync/pull/tombstone_pull.h"

#include <QCoroTask>
#include <QList>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace tesra {
class TimerHandle;
}

namespace tesra::sync {

class AiExchange;
class PullReach;
struct PullPass;

// One pull pass after another. Each pass gathers its facts (what asked for it, the clocks, the cursors, the count),
// has planPass say where its lists of items, tombstones and AI records start, and fetches them, then the account
// summary; the cursors are saved once all of it has landed. What the pass found becomes facts of the next: a nudge
// that nothing it brought explains, or a count that rose past what came, asks for a pass that looks further back at
// once. A pass runs at a time; a nudge that comes meanwhile brings another once it ends. A pass that does not
// complete counts as a failure of the server's, and the screens show offline once the grace has passed, however the
// pushes fare.
class ItemPull {
public:
    // A change that answers a nudge stamped further than this behind the account's clock was pushed late (see learn).
    static constexpr qint64 kLateSecs = 10;
    // A nudge and the answer to the request whose change it tells of travel apart: either may come this much before
    // the other. This device's own change shown back explains only a nudge whose messages came that close to it.
    static constexpr qint64 kEchoSlackMs = 500;
    // This clock moved against the steady one by more than this between two passes: it was set.
    static constexpr qint64 kClockSetMs = 60'000;
    // A walk paused over pages that brought nothing is resumed by a pass this long after, each pause waiting twice
    // as long up to kPauseCap.
    static constexpr std::chrono::milliseconds kPausePace{3'000};
    static constexpr std::chrono::milliseconds kPauseCap{30'000};
    // While the cursors are ahead of the account's clock (a clock ahead moved them), a poll lists from the overlap
    // before the account's now when no pass did for this long: changes stamped now whose nudges were lost lie behind
    // such cursors, and every pass listing back to them would list this device's own changes of those hours again.
    static constexpr std::chrono::minutes kCatchUp{10};
    // Everything is listed again once a day.
    static constexpr std::chrono::hours kDailyWalk{24};

    // `flushSoon`: pulled items answered queued operations, which the outbox may send now.
    ItemPull(PartContext context, PullReach& reach, AiExchange& ai, std::function<void()> flushSoon);
    ~ItemPull();
    ItemPull(const ItemPull&) = delete;
    ItemPull& operator=(const ItemPull&) = delete;

    // One pass; nothing while one runs or nothing may be sent. Never throws for the server's answers.
    [[nodiscard]] QCoro::Task<void> run();
    // A pass now, or once the running one ends.
    void start();
    // The socket's poke, for a burst of `messages` (one a change): a pass that answers it, now or once the running
    // one ends.
    void onNudge(int messages = 1);
    // Whether the socket is connected, so that every change on the account nudges this device. A change of it
    // owes the overlap once: nudges may have been missed; once it is up, so does a look as far back as they may
    // have been for.
    void hearsNudges(bool connected);

    [[nodiscard]] bool running() const { return m_running; }
    // Since when (on the steady clock) passes fail without one completing.
    [[nodiscard]] std::optional<qint64> failingSinceMs() const { return m_failingSinceMs; }
    [[nodiscard]] const std::optional<AccountInfo>& accountInfo() const { return m_summary.info(); }

    // Another account: the unfinished walk, the count it looked for and the clocks' lag start over.
    void forgetAccount();
    // Unbound: the failure streak, the account summary and every armed pass end.
    void stop();

private:
    // What asked for the next pass, beyond the poll.
    struct Asked {
        bool nudged = false;     // it answers a nudge
        int messages = 0;        // of the nudges it answers: changes that the passes since have yet to bring
        bool overlapOwed = true; // nudges may have been missed, or a list over the overlap did not come in whole
        bool lookFar = false;    // a nudge nothing explained
        // The socket is up again: the nudges missed while it was down may have been for changes from a clock far
        // behind, which no poll lists. The next pass looks as far back as for a nudge nothing explained; one running
        // as it came up is not followed at once by another for it.
        bool nudgesMissed = false;
        int farFor = 0;     // of that nudge's messages, the changes the look further back is to bring
        qint64 heardMs = 0; // when the nudge was heard, on the steady clock
        // When the first of its messages may have come (a burst of n messages spans up to n - 1 poke delays).
        qint64 fromMs = std::numeric_limits<qint64>::max();

        // Nudges heard from `from` to `heard` are answered by this pass too.
        void heardFrom(qint64 from, qint64 heard) {
            fromMs = std::min(fromMs, from);
            heardMs = std::max(heardMs, heard);
        }
        // Of this device's own changes shown back, answered at `answeredMs`, those whose echoes its nudges can be.
        [[nodiscard]] int echoesAmong(const QList<qint64>& answeredMs) const;
    };

    // The pass's facts, as it starts.
    [[nodiscard]] PassFacts facts(const Asked& asked) const;
    // Walks the items from `since`; whether the walk ended. A refused page fails the pass.
    [[nodiscard]] QCoro::Task<bool> walkItems(PullPass& pass, qint64 since);
    // The pass's lists landed: what it learned of the clocks and of the nudges it answered (`ownAiRecords`: AI records
    // of this device's that went out meanwhile); a nudge nothing explained asks for a look further back.
    void learn(const Asked& asked, const PassFacts& facts, const PullPlan& plan, const PullPass& pass,
               int ownAiRecords);
    [[nodiscard]] bool dailyDue() const;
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
    Asked m_asked;
    bool m_hearsNudges = false;
    bool m_again = false; // a pass was asked for while one ran
    // Changes brought by the last pass nothing nudged, and when it began: one that began after a nudge was heard
    // (between the nudge and its poke) may have brought what it was for. And those that passes answering the owed
    // nudges brought so far (a walk that paused).
    struct Credit {
        qint64 beganMs = 0;
        int seen = 0;
        QList<qint64> ownAnswered;
    };
    Credit m_credit;
    int m_seenForNudge = 0;
    // The wall clock less the steady one at the last pass (see kClockSetMs).
    std::optional<qint64> m_clockSetBy;
    // When everything was last listed, on the steady clock (none: not in this run; the cursor file tells).
    std::optional<qint64> m_dailyAtMs;
    // When a pass that landed last listed from before the account's now (see kCatchUp): on the steady clock, and the
    // account's clock as it began.
    struct ReachedNow {
        qint64 steadyMs = 0;
        qint64 serverSecs = 0;
    };
    std::optional<ReachedNow> m_reachedNow;
    // The pass that resumes a paused walk, and how long the next pause waits.
    std::unique_ptr<TimerHandle> m_pausedTimer;
    std::chrono::milliseconds m_pausedPace = kPausePace;
    // Pushes that go through end the server's failure streak; this one ends only with a pass that completes, so the
    // screens do not say all is synced while nothing comes in. On the steady clock.
    std::optional<qint64> m_failingSinceMs;
    std::unique_ptr<TimerHandle> m_graceTimer;
};

} // namespace tesra::sync
