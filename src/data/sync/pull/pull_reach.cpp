#include "data/sync/pull/pull_reach.h"

#include "util/time/clock.h"

#include <algorithm>
#include <cmath>

namespace tesra::sync {

qint64 PullReach::ceiling() const { return std::max(m_clock.nowSecs(), serverNow()) + kClockSkewSecs; }

qint64 PullReach::serverNow() const {
    // Until the next answer tells it again, the account's clock is as far ahead of this one as it was, less however
    // far this one was set forward since (or plus, set back: a time zone fixed, a clock corrected).
    const qint64 now = m_clock.nowSecs();
    if (!m_setByMs) return now;
    const qint64 setSinceSecs = std::llround(double(m_clock.setByMs() - *m_setByMs) / 1'000);
    return std::clamp<qint64>(now + m_serverAheadSecs - setSinceSecs, now - kFarSecs, now + kFarSecs);
}

void PullReach::heardServerAt(qint64 serverSecs) {
    m_serverAheadSecs = std::clamp<qint64>(serverSecs - m_clock.nowSecs(), -kFarSecs, kFarSecs);
    m_setByMs = m_clock.setByMs();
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
