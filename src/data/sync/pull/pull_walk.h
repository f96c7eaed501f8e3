#pragma once

#include "data/sync/api/api_request.h"

#include <QSet>
#include <QString>

#include <chrono>
#include <optional>

namespace tesra::sync {

// The paging state of one walk through the account's items changed since a time, newest first. A walk from
// 0 fetches the kept items first, then all items. Page sizes grow while pages arrive quickly and shrink when
// one times out, so a slow link still gets whole pages through. It survives a failed page: the owner keeps it
// and asks for the same page again. Both the desktop sync engine and the gallery's direct-server repository
// drive it this way.
class PullWalk {
public:
    static constexpr int kStartLimit = 100;
    static constexpr int kMinLimit = 25;
    static constexpr int kMaxLimit = 500;
    // A page that took less than this doubles the next page.
    static constexpr std::chrono::milliseconds kQuickPage{3'000};
    // Pages in a row that bring nothing new yet hand out a cursor never used before: past this many the walk pauses
    // at the last of them. A server that pages over rows it does not list (deleted ones, say) sends such runs, and one
    // that keeps doing so for ever would otherwise be asked for pages without end, as fast as it answers.
    static constexpr int kMaxIdlePages = 3;

    explicit PullWalk(qint64 since) : m_since(since), m_promotedPhase(since == 0), m_maxUpdatedAt(since) {}

    [[nodiscard]] qint64 since() const { return m_since; }
    [[nodiscard]] const std::optional<QString>& cursor() const { return m_cursor; }
    [[nodiscard]] int limit() const { return m_limit; }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] bool promotedPhase() const { return m_promotedPhase; }
    // The pages stopped bringing anything new (see kMaxIdlePages): the owner asks for no more pages this time, and
    // goes on from the last cursor (resume) later.
    [[nodiscard]] bool paused() const { return m_paused; }
    // Taken up again after a pause: as many idle pages as at the start.
    void resume();

    // "since", "limit", "order" = "desc", "promoted" = "1" in the first phase, "cursor" when one is held.
    [[nodiscard]] QueryItems query() const;
    // Called for every item of a landed page, before pageLanded.
    void raiseMaxUpdatedAt(qint64 updatedAt);
    // `took` covers the request, decoding and absorbing the page; `broughtNews` says whether it held an item this
    // phase of the walk had not seen. A next cursor this phase already used counts as none: a server that hands
    // back a cursor it does not advance would otherwise be asked for the same page for ever.
    void pageLanded(const std::optional<QString>& nextCursor, std::chrono::milliseconds took, bool broughtNews = true);
    void pageTimedOut();
    // Where the next walk starts: one second before the newest time seen, so items of that second come again
    // (and are dropped as not newer) whichever way the server compares "since".
    [[nodiscard]] qint64 nextSince() const { return m_maxUpdatedAt - 1; }

private:
    qint64 m_since;
    bool m_promotedPhase;
    std::optional<QString> m_cursor;
    QSet<QString> m_usedCursors; // of the current phase
    qint64 m_maxUpdatedAt;
    int m_limit = kStartLimit;
    int m_idlePages = 0;
    bool m_done = false;
    bool m_paused = false;
};

} // namespace tesra::sync
