#include "data/sync/pull/clock_lag.h"

#include "data/sync/pull/pull_plan.h"

#include <algorithm>

namespace tesra::sync {

qint64 ClockLag::secs(qint64 steadyMs) const {
    return m_secs > 0 && steadyMs - m_seenAtMs < kMemorySecs * 1'000 ? m_secs : 0;
}

void ClockLag::observe(qint64 behindSecs, qint64 steadyMs) {
    if (behindSecs <= 0 || behindSecs > kFarSecs + kOverlapSecs) return;
    // A change within a lag learned already keeps that lag.
    m_secs = std::max(secs(steadyMs), behindSecs + kMarginSecs);
    m_seenAtMs = steadyMs;
}

} // namespace tesra::sync
