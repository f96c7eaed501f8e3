#include "data/sync/pull/pull_reach.h"

#include "util/time/clock.h"

#include <algorithm>

namespace tesra::sync {

qint64 PullReach::ceiling() const {
    return m_clock.nowSecs() + std::max<qint64>(0, m_serverAheadSecs) + kClockSkewSecs;
}

qint64 PullReach::serverNow() const { return m_clock.nowSecs() + m_serverAheadSecs; }

void PullReach::heardServerAt(qint64 serverSecs) {
    m_serverAheadSecs = std::clamp<qint64>(serverSecs - m_clock.nowSecs(), -kFarSecs, kFarSecs);
}

void PullReach::listed(ListKind kind, qint64 at) {
    std::optional<qint64>& last = m_listedAt[int(kind)];
    last = std::max(last.value_or(at), at);
}

qint64 PullReach::lagSecs() const { return m_lag.secs(m_clock.steadyMs()); }

void PullReach::forget() {
    m_lag = {};
    m_listedAt = {};
}

} // namespace tesra::sync
