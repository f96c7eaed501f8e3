#include "data/sync/pull/clock_lag.h"

#include <algorithm>

namespace tesra::sync {

qint64 ClockLag::secs(qint64 now) const { return now - m_seenAt >= kMemorySecs ? 0 : m_secs; }

void ClockLag::observe(qint64 stamp, qint64 reach, qint64 now) {
    if (stamp >= reach || stamp < reach - kMaxSecs) return;
    m_secs = std::max(secs(now), std::min(reach - stamp + kMarginSecs, kMaxSecs + kMarginSecs));
    m_seenAt = now;
}

} // namespace tesra::sync
