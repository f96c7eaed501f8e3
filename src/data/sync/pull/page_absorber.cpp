#include "data/sync/pull/page_absorber.h"

#include "crypto/background.h"
#include "data/blobs/blob_key.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/pulled_writes.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_link.h"
#include "data/sync/pull/pull_pass.h"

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
    for (const qint64 stamp : applied.writtenAt)
        pass.wroteFromElsewhere(ListKind::items, stamp);
    pass.seen += int(applied.writtenAt.size());
    pass.written += int(applied.writtenAt.size());
    if (!applied.answered.isEmpty()) m_flushSoon();
    co_return applied.wrote;
}

} // namespace tesra::sync
