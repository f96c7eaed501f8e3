/*
 * Turns each page that lands or times out into the next page's query: the owner sends the query,
 * reports every item's time, then the page itself, and stops once the walk is done or paused.
 */
#include "data/sync/pull/pull_walk.h"

#include <algorithm>

namespace tesra::sync {

QueryItems PullWalk::query() const {
    QueryItems items{{QStringLiteral("since"), QString::number(m_since)},
                     {QStringLiteral("limit"), QString::number(m_limit)},
                     {QStringLiteral("order"), QStringLiteral("desc")}};
    if (m_promotedPhase) items.append({QStringLiteral("promoted"), QStringLiteral("1")});
    if (m_cursor) items.append({QStringLiteral("cursor"), *m_cursor});
    return items;
}

void PullWalk::raiseMaxUpdatedAt(qint64 updatedAt) { m_maxUpdatedAt = std::max(m_maxUpdatedAt, updatedAt); }

void PullWalk::pageLanded(const std::optional<QString>& nextCursor, std::chrono::milliseconds took, bool broughtNews) {
    if (took < kQuickPage && m_limit < kMaxLimit) m_limit = std::min(m_limit * 2, kMaxLimit);
    if (m_cursor) m_usedCursors.insert(*m_cursor);
    if (nextCursor && !m_usedCursors.contains(*nextCursor)) {
        m_idlePages = broughtNews ? 0 : m_idlePages + 1;
        // Three idle pages in a row pass and the fourth pauses. The cursor still moves on below,
        // so a resumed walk asks for the page after it.
        if (m_idlePages > kMaxIdlePages) m_paused = true;
        m_cursor = nextCursor;
        return;
    }
    m_idlePages = 0;
    if (m_promotedPhase) {
        // The kept items are in; the second phase walks all items from the first page.
        m_promotedPhase = false;
        m_cursor.reset();
        m_usedCursors.clear();
        return;
    }
    m_done = true;
}

void PullWalk::resume() {
    m_paused = false;
    m_idlePages = 0;
}

// A limit of 500 falls to 125, then 31, then 25. The cursor stays, so the same position is asked
// for again.
void PullWalk::pageTimedOut() { m_limit = std::max(m_limit / 4, kMinLimit); }

} // namespace tesra::sync
