#include "data/sync/pull/clock_lag.h"

#include <algorithm>

namespace tesra::sync {

qint64 ClockLag::secs(qint64 now) const { return now - m_seenAt >= kMemorySecs ? 0 : m_secs; }

void ClockLag::observe(qint64 stamp, qint64 reach, qint64 now, qint64 maxSecs) {
    // A change within a lag learned from further back keeps that lag.
    const qint64 known = secs(now);
    if (stamp >= reach || stamp < reach - std::max(maxSecs, known)) return;
    m_secs = std::max(known, std::min(reach - stamp + kMarginSecs, maxSecs + kMarginSecs));
    m_seenAt = now;
}

} // namespace tesra::sync
