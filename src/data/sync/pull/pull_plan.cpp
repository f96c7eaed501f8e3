#include "data/sync/pull/pull_plan.h"

#include <algorithm>

namespace tesra::sync {

namespace {

// The earliest start asked for wins; of starts that tie, the reason asked for later in the table below is named.
struct Earliest {
    PlannedList list;
    bool set = false;
    void ask(qint64 since, ListReason reason) {
        since = std::max<qint64>(0, since);
        if (!set || since <= list.since) list = {.since = since, .reason = reason};
        set = true;
    }
};

} // namespace

PullPlan planPass(const PassFacts& facts) {
    PullPlan plan;
    for (int k = 0; k < kListKinds; ++k) {
        const auto kind = ListKind(k);
        // A cursor saved past the ceiling (by an earlier version, or before this clock was set back) counts as it.
        const qint64 cursor = std::min(facts.cursor[k], facts.ceiling);
        // A push that reached the account after the last listing over the overlap began was stamped no earlier than
        // kOverlapSecs before that: the overlap reaches no further back, nor past the cursor.
        const qint64 overlap = facts.listedAt[k]
                                   ? std::clamp(*facts.listedAt[k] - kOverlapSecs, cursor - kOverlapSecs, cursor)
                                   : cursor - kOverlapSecs;
        plan.overlapFrom[k] = std::max<qint64>(0, overlap);

        Earliest start;
        // The poll. Tombstones: one mass deletion (a history cleared in one second) would be listed again at every
        // poll until the next deletion anywhere; once the newest deletion listed is older than the overlap by the
        // account's clock, nothing more of its second can come, and the poll starts past it.
        const qint64 newestDeletion = cursor + 1;
        if (kind == ListKind::tombstones && cursor > 0 && facts.serverNow - newestDeletion > kOverlapSecs)
            start.ask(cursor + 2, ListReason::pastNewest);
        else
            start.ask(cursor, ListReason::cursor);
        if (facts.nudged || facts.overlapOwed) start.ask(overlap, ListReason::overlap);
        // A cursor ahead of the account's clock (the last pushes came from a clock ahead) would start the overlap past
        // changes stamped now: a nudged pass starts at the overlap before the account's now at the latest. A clock
        // found behind stamps its changes that far behind the account's: they come with their nudges.
        const qint64 beforeNow = std::min(overlap, facts.serverNow - kOverlapSecs);
        if (facts.nudged && facts.lagSecs > 0)
            start.ask(beforeNow - facts.lagSecs, ListReason::lag);
        else if (facts.nudged)
            start.ask(beforeNow, ListReason::overlap);
        // Such a cursor passes over changes stamped now whose nudges were lost: a poll reaches back to them now and
        // then, from where the last list that did left off (see ItemPull::kCatchUp).
        if (facts.catchUpFrom) start.ask(std::min(beforeNow, *facts.catchUpFrom), ListReason::ahead);
        if (facts.lookFar) start.ask(facts.serverNow - kFarSecs - kOverlapSecs, ListReason::far);
        if (kind == ListKind::items) {
            if (facts.pausedSince) start.ask(*facts.pausedSince, ListReason::paused);
            if (facts.rewalkFrom) start.ask(*facts.rewalkFrom, ListReason::rewalk);
            if (facts.wholeAccount) start.ask(0, ListReason::whole);
        }
        if (facts.daily) start.ask(0, ListReason::daily);
        plan.lists[k] = start.list;
    }
    return plan;
}

} // namespace tesra::sync
