#pragma once

#include "data/sync/engine/part_context.h"

#include <QCoroTask>

namespace tesra::sync {

class PullReach;
struct PullPass;

// The deletions the account made since a time: each removes the local copy, its queued operations and its
// rejections, unless the copy here was changed after the deletion (newest wins, a tie goes to the delete). The
// tombstone cursor follows the newest deletion read, kept under the ceiling. What it removed here from elsewhere,
// and when the list began on the account's clock once it all came in, go to the pass.
class TombstonePull {
public:
    TombstonePull(PartContext context, PullReach& reach) : m_ctx(std::move(context)), m_reach(reach) {}

    // Whether anything was removed. Throws when the answer is not a list of tombstones, and when it says the
    // session was revoked; a refused list is logged, and removes nothing and leaves the cursor (a 401 refreshes the
    // token once and asks again first).
    [[nodiscard]] QCoro::Task<bool> pull(qint64 since, PullPass& pass);

private:
    PartContext m_ctx;
    PullReach& m_reach;
};

} // namespace tesra::sync
