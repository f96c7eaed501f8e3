#include "data/sync/pull/tombstone_pull.h"

#include "data/blobs/blob_folder.h"
#include "data/blobs/blob_rows.h"
#include "data/sqlite/transaction.h"
#include "data/store/sync_records.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/account_view.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_health.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/engine/sync_link.h"
#include "data/sync/pull/event_loop_slicer.h"
#include "data/sync/pull/page_refusal.h"
#include "data/sync/pull/pull_pass.h"
#include "data/sync/pull/pull_reach.h"
#include "models/json_fields.h"
#include "platform/log/app_log.h"

#include <algorithm>
#include <stdexcept>

namespace tesra::sync {

using namespace std::chrono_literals;

QCoro::Task<bool> TombstonePull::pull(qint64 since, PullPass& pass) {
    const auto alive = m_ctx.alive;
    // Refused as an item page is: a revoked session signs out, any other 401 refreshes the token once and asks
    // again. Any other refusal leaves the deletions, and the cursor, for a later pass.
    PageRefusals refusals;
    ApiResponse answer;
    for (;;) {
        const std::optional<QString> token = m_ctx.link.accessToken();
        ApiRequest list = m_ctx.link.request("GET", QStringLiteral("/tombstones"), 30s,
                                             {{QStringLiteral("since"), QString::number(since)}});
        answer = co_await m_ctx.api.send(std::move(list));
        if (alive.expired()) co_return false;
        if (answer.status == 200) break;
        m_ctx.log.appendSyncLog(
            QStringLiteral("pull /tombstones -> %1 %2").arg(answer.status).arg(answer.textForLog()));
        const PageRefusal refusal = refusals.judge(answer, false);
        if (refusal == PageRefusal::signOut) {
            m_ctx.health.sessionRevoked();
            throw std::runtime_error("pull /tombstones: the session was revoked");
        }
        if (refusal != PageRefusal::refreshToken) co_return false;
        const bool again = co_await m_ctx.health.refreshAfterRefusal(token, false);
        if (alive.expired() || !again) co_return false;
    }
    const std::optional<qint64> answeredAt = answer.serverTimeSecs();
    if (answeredAt) m_reach.heardServerAt(*answeredAt);
    const auto body = answer.object();
    const json::Value entries = body ? body->value(QStringLiteral("items")) : json::Value();
    if (!entries.isArray()) throw std::runtime_error("pull /tombstones: the answer is not the expected JSON");
    SyncCursors& cursors = m_ctx.files.cursors();
    bool changed = false;
    qint64 largest = cursors.tombstone;
    const qint64 cursorBefore = cursors.tombstone;
    const qint64 ceiling = m_reach.ceiling();
    EventLoopSlicer slicer;
    for (const json::Value& entry : entries.toArray()) {
        const json::Value uid = entry.value(QStringLiteral("uid"));
        const auto deletedAt = models::wholeNumber(entry.value(QStringLiteral("deleted_at")));
        if (!uid.isString() || !deletedAt) continue;
        store::TesraDb* db = m_ctx.link.store();
        if (!db) co_return changed;
        const QString id = uid.toString();
        largest = std::max(largest, std::min(*deletedAt, ceiling));
        m_ctx.view.items.removed(id);
        const std::optional<qint64> ownAnswered = m_ctx.view.echoes.takeDelete(id);
        const bool own = ownAnswered.has_value();
        const auto local = db->getByUid(id);
        // Each deletion not listed before (newer than the newest one listed; one stamped past the ceiling comes again
        // at every pass) is a change a nudge may have been for, and so is one of an item held here and one of this
        // device's own.
        if (own)
            pass.ownAnswered << *ownAnswered;
        else if (local || (*deletedAt > cursorBefore + 1 && *deletedAt <= ceiling))
            ++pass.seen;
        // A copy changed here after the deletion (restored while its delete was already on the way, say) outlives
        // the tombstone, as on the account, where that copy's queued push brings the item back: newest wins, a tie
        // goes to the delete.
        if (local && local->updatedAt > *deletedAt) continue;
        if (local && !own) pass.wroteFromElsewhere(ListKind::tombstones, *deletedAt);
        sql::Transaction forgotten(db->connection());
        db->clearOpsForUid(id);
        db->clearRejection(id, store::kOpPush);
        db->clearRejection(id, store::kOpDelete);
        forgotten.commit();
        if (local) {
            db->deleteItem(id);
            if (local->blobKey && !blobs::blobKeyInUse(*db, *local->blobKey)) m_ctx.blobs.deleteFiles(local->blobKey);
            m_ctx.host.syncDeletedItem(id);
        }
        changed = true;
        if (slicer.spent()) {
            co_await slicer.yield();
            if (alive.expired()) co_return changed;
        }
    }
    if (cursors.tombstone < largest - 1) cursors.tombstone = largest - 1;
    pass.listedAt[int(ListKind::tombstones)] = answeredAt.value_or(0);
    co_return changed;
}

} // namespace tesra::sync
