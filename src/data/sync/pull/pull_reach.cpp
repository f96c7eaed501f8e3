#include "data/sync/pull/pull_reach.h"

#include "util/time/clock.h"

#include <algorithm>

namespace tesra::sync {

qint64 PullReach::ceiling() const { return m_clock.nowSecs() + m_serverAheadSecs + kClockSkewSecs; }

void PullReach::heardServerAt(qint64 serverSecs) {
    m_serverAheadSecs = std::clamp<qint64>(serverSecs - m_clock.nowSecs(), 0, ClockLag::kMaxFarSecs);
}

qint64 PullReach::reach(qint64 cursor) const { return std::min(cursor, ceiling()) - kOverlapSecs; }

qint64 PullReach::reach(qint64 cursor, Listing listing) const {
    const qint64 from = reach(cursor);
    return std::clamp(m_listedAt[int(listing)] - kOverlapSecs, from, from + kOverlapSecs);
}

qint64 PullReach::overlapped(qint64 cursor, bool fullWalk) const {
    return fullWalk ? 0 : std::max<qint64>(0, reach(cursor) - m_lag.secs(m_clock.nowSecs()));
}

qint64 PullReach::start(qint64 cursor, bool fullWalk, Listing listing, bool overlap, qint64 lagSecs) const {
    if (fullWalk) return 0;
    // A walk starts at or before its cursor (one second before the newest item listed): one from past it, finding
    // nothing, would move it past that item.
    const qint64 from =
        overlap ? reach(cursor, listing) : std::min(cursor, ceiling()) + (listing == Listing::tombstones ? 2 : 0);
    return std::max<qint64>(0, from - lagSecs);
}

qint64 PullReach::lagSecs() const { return m_lag.secs(m_clock.nowSecs()); }

bool PullReach::fullWalkDue(qint64 lastFullWalkAt) const {
    return m_clock.nowSecs() - lastFullWalkAt >= kFullWalkEverySecs;
}

void PullReach::listed(Listing listing, qint64 at) {
    qint64& last = m_listedAt[int(listing)];
    last = std::max(last, at);
}

} // namespace tesra::sync
