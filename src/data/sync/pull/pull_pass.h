#pragma once

#include "data/sync/pull/pull_plan.h"

#include <QList>
#include <QtGlobal>

#include <array>
#include <optional>

namespace tesra::sync {

// What one pull pass found so far, filled in by its lists and read when it ends.
struct PullPass {
    bool changed = false;
    qint64 beganMs = 0; // on the steady clock
    // Changes the account made that came from elsewhere, each of which a nudge may have been for: items, deletions
    // and AI records.
    int seen = 0;
    // This device's own changes shown back: when the account answered each (on the steady clock), which tells which
    // nudge can be theirs.
    QList<qint64> ownAnswered;
    int written = 0;
    int received = 0;
    int unopened = 0;
    int unsafeKeys = 0;
    // A walk paused over a run of pages that brought nothing (PullWalk::paused): the pass goes on without it, and
    // a later one resumes it.
    bool walkPaused = false;
    // The pages being absorbed belong to a walk of the whole account.
    bool wholeWalk = false;

    // Per kind: where the plan put its overlap, whether its list looks for a clock behind (it reaches back for the
    // lag, or as far as a clock can be off), and, once it came in whole, when the account began to answer it (its
    // clock; 0 when it did not say).
    std::array<qint64, kListKinds> overlapFrom{};
    std::array<bool, kListKinds> looksForClocks{};
    std::array<std::optional<qint64>, kListKinds> listedAt{};
    // The stamp of the newest change from elsewhere that such a list wrote here from behind its overlap: it tells how
    // far behind the account's clock the clock it came from runs. (What a walk of the whole account finds there was
    // missed for other reasons as often: pushed days late.)
    std::optional<qint64> newestBehind;
    // How far behind the account's clock the oldest change from elsewhere written here from within the overlap was
    // stamped: one pushed long after its time (held back while offline) may come with others older still.
    std::optional<qint64> lateBySecs;
    // Items from elsewhere written here from behind the overlap: ones the lists of a poll or a nudge could not bring.
    int itemsBehind = 0;
    qint64 serverNow = 0; // as the pass began

    // The lists of `plan`, made when the account's clock read `now`.
    void plannedBy(const PullPlan& plan, qint64 now) {
        serverNow = now;
        overlapFrom = plan.overlapFrom;
        for (int k = 0; k < kListKinds; ++k) {
            const ListReason reason = plan.lists[k].reason;
            looksForClocks[k] = reason == ListReason::lag || reason == ListReason::far;
        }
    }
    // A change from elsewhere of `kind` stamped `stamp` was written here.
    void wroteFromElsewhere(ListKind kind, qint64 stamp) {
        if (stamp >= overlapFrom[int(kind)]) {
            lateBySecs = std::max(lateBySecs.value_or(0), serverNow - stamp);
            return;
        }
        if (kind == ListKind::items) ++itemsBehind;
        if (looksForClocks[int(kind)]) newestBehind = std::max(newestBehind.value_or(stamp), stamp);
    }
    [[nodiscard]] bool listed(ListKind kind) const { return listedAt[int(kind)].has_value(); }
};

} // namespace tesra::sync
