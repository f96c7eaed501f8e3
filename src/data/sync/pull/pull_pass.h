#pragma once

#include <QtGlobal>

#include <optional>

namespace tesra::sync {

// What one pull pass found so far, filled in by its walks and tombstones and read when it ends.
struct PullPass {
    bool changed = false;
    // Something came that explains a nudge: an item or a deletion from elsewhere, or one of this device's own
    // changes shown back.
    bool news = false;
    int written = 0;
    int received = 0;
    int unopened = 0;
    int unsafeKeys = 0;
    // A list of tombstones came in whole.
    bool tombstonesListed = false;
    // A walk paused over a run of pages that brought nothing (PullWalk::paused): the pass goes on without it, and
    // a later one resumes it.
    bool walkPaused = false;
    // The pages being absorbed belong to a walk of the whole account.
    bool wholeWalk = false;
    // That walk wrote items stamped before where the walks from the cursors start: items they had missed.
    bool foundBehind = false;
    // Of those, how far behind the walks' reach the newest was stamped (the lag of the clock it came from).
    std::optional<qint64> farBehindSecs;
};

} // namespace tesra::sync
