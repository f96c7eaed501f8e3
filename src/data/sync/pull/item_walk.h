#pragma once

#include "data/sync/api/api_request.h"
#include "data/sync/engine/part_context.h"
#include "data/sync/pull/page_absorber.h"
#include "data/sync/pull/pull_walk.h"

#include <QCoroTask>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tesra::sync {

class PullReach;
struct OpenedPage;
struct PageFetch;
struct PullPass;

// How a walk ended.
enum class WalkEnd {
    ended,   // every page came: the item cursor moved
    stopped, // paused over pages that brought nothing, or cut short as sync ended or the engine went
    refused, // the server refused a page for good (see PageRefusals): the pass failed
};

// One walk through the account's items changed since a time, page by page under a PullWalk: each page is fetched
// (and the next asked for while this one is written), what it lists is noted (the account holds those items, own
// changes came back), and it is applied (PageAbsorber). A walk that did not end keeps its place for the next pass;
// the item cursor moves when it ends, never past the ceiling. A walk from 0 is one of the whole account, which tells
// AccountItems exactly what the account holds.
class ItemWalk {
public:
    ItemWalk(PartContext context, PullReach& reach, std::function<void()> flushSoon);

    // Walks the items changed since `since`, resuming the unfinished walk from there. Throws when a page could not
    // be fetched or is not a page.
    [[nodiscard]] QCoro::Task<WalkEnd> walk(PullPass& pass, qint64 since);
    // Where a walk that paused over pages that brought nothing started; none when no walk is paused.
    [[nodiscard]] std::optional<qint64> pausedSince() const;
    // Another account's walk is not resumed.
    void forget() { m_walk.reset(); }

private:
    // Asks for the page of `query` now, with the token held now.
    [[nodiscard]] PageFetch ask(const QueryItems& query);
    // Notes what a landed page lists, whether its items opened or not: the account holds them, own changes came
    // back, and the walk's newest time (of the items that opened, under the ceiling). Whether it listed an item the
    // walk's phase had not seen.
    bool notePage(const OpenedPage& page, PullPass& pass, QSet<QString>& phaseUids);
    // The walk ended: the cursor moves, and a walk of the whole account tells what the account holds and how far
    // behind the clocks of the changes it found were.
    void finish(PullPass& pass, qint64 since);

    PartContext m_ctx;
    PullReach& m_reach;
    PageAbsorber m_absorber;
    std::optional<PullWalk> m_walk;
    // When the server answered m_walk's first page, on its clock (0: it did not say); none before that page.
    std::optional<qint64> m_began;
};

} // namespace tesra::sync
