#include "data/sync/pull/page_absorber.h"

#include "crypto/background.h"
#include "data/blobs/blob_key.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/pulled_writes.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_link.h"
#include "data/sync/pull/pull_pass.h"
#include "data/sync/pull/pull_reach.h"
#include "util/time/clock.h"

#include <algorithm>

namespace tesra::sync {

QCoro::Task<bool> PageAbsorber::absorb(QList<std::optional<models::Tesra>> items,
                                       QHash<QString, store::IndexText> texts, PullPass& pass) {
    QList<models::Tesra> pulled;
    pulled.reserve(items.size());
    for (std::optional<models::Tesra>& item : items) {
        if (!item) {
            ++pass.unopened;
            continue;
        }
        if (item->blobKey) {
            // The key becomes a file name here: one that could name another place is refused with its item.
            if (!blobs::isSafeBlobKey(*item->blobKey)) {
                ++pass.unsafeKeys;
                continue;
            }
            m_ctx.files.uploaded().add(*item->blobKey);
        }
        pulled.append(std::move(*item));
    }
    if (pulled.isEmpty()) co_return false;
    store::TesraDb* db = m_ctx.link.store();
    if (!db || !m_ctx.link.masterKey()) co_return false;
    const auto alive = m_ctx.alive;
    // The event loop runs on while the page is written; the walk goes on once it landed, so pages land in order.
    const PulledWriter::Applied applied =
        co_await crypto::awaitBackground(m_ctx.writes.writer(*db).write(std::move(pulled), std::move(texts)));
    if (alive.expired()) co_return false;
    // Each change from elsewhere tells how far behind this device's walks its clock stamped it.
    const qint64 now = m_ctx.clock.nowSecs();
    const qint64 itemCursor = m_ctx.files.cursors().item;
    const qint64 reached = m_reach.reach(itemCursor, PullReach::Listing::items);
    const qint64 from = m_reach.start(itemCursor, false, PullReach::Listing::items);
    for (const qint64 stamp : applied.writtenAt) {
        m_reach.lag().observe(stamp, reached, now);
        if (!pass.wholeWalk || stamp >= from) continue;
        pass.foundBehind = true;
        const qint64 behind = reached - stamp;
        if (behind > ClockLag::kMaxSecs) pass.farBehindSecs = std::min(pass.farBehindSecs.value_or(behind), behind);
    }
    pass.written += int(applied.writtenAt.size());
    if (applied.wrote) pass.news = true;
    if (!applied.answered.isEmpty()) m_flushSoon();
    co_return applied.wrote;
}

} // namespace tesra::sync
