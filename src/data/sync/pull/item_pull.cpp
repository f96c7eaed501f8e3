#include "data/sync/pull/item_pull.h"

#include "data/store/tesra_db.h"
#include "data/sync/ai/ai_exchange.h"
#include "data/sync/engine/account_view.h"
#include "data/sync/engine/pulled_writes.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_health.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/engine/sync_link.h"
#include "data/sync/pull/pull_pass.h"
#include "data/sync/pull/pull_reach.h"
#include "data/sync/socket/sync_socket.h"
#include "platform/log/app_log.h"
#include "platform/log/error_guard.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <algorithm>
#include <limits>

namespace tesra::sync {

ItemPull::ItemPull(PartContext context, PullReach& reach, AiExchange& ai, std::function<void()> flushSoon)
    : m_ctx(context), m_reach(reach), m_ai(ai), m_walk(context, reach, std::move(flushSoon)),
      m_tombstones(context, reach), m_summary(context),
      m_count(context.clock, context.timers, context.view.items, [this] { lookSoon(); }) {}

ItemPull::~ItemPull() = default;

void ItemPull::start() { platform::guarded(run(), QStringLiteral("sync")); }

void ItemPull::lookSoon() {
    if (m_running)
        m_again = true;
    else
        start();
}

void ItemPull::hearsNudges(bool connected) {
    if (connected == m_hearsNudges) return;
    m_hearsNudges = connected;
    m_overlapDue = true;
}

void ItemPull::onNudge() {
    m_heard = true;
    m_overlapDue = true;
    // The socket heard this nudge kPokeDelay ago.
    const qint64 heardAfterNewsMs = m_ctx.clock.nowMs() - SyncSocket::kPokeDelay.count() - m_newsEndedAtMs.value_or(0);
    if (!m_newsEndedAtMs || heardAfterNewsMs > kNudgeLatency.count()) m_nudged = true;
    m_newsEndedAtMs.reset();
    lookSoon();
}

void ItemPull::failed() {
    if (!m_failingSinceMs) {
        m_failingSinceMs = m_ctx.clock.nowMs();
        m_graceTimer = m_ctx.timers.singleShot(kOfflineGrace, [this] { m_ctx.host.syncChanged(false); });
    }
    m_ctx.health.serverFailed();
}

void ItemPull::forgetAccount() {
    m_walk.forget();
    m_count.forgetAccount();
    m_reach.forgetLag();
}

void ItemPull::stop() {
    m_summary.forget();
    m_failingSinceMs.reset();
    m_graceTimer.reset();
    m_count.stop();
    m_pausedTimer.reset();
    m_furtherTimer.reset();
    m_widenAsked = m_furtherAsked = false;
}

QCoro::Task<bool> ItemPull::walkItems(PullPass& pass, qint64 since) {
    const auto alive = m_ctx.alive;
    const WalkEnd end = co_await m_walk.walk(pass, since);
    if (end == WalkEnd::refused && !alive.expired()) failed();
    co_return end == WalkEnd::ended;
}

QCoro::Task<void> ItemPull::run() {
    store::TesraDb* db = m_ctx.link.store();
    if (m_running || !m_ctx.link.maySend() || !db) co_return;
    SyncCursors& cursors = m_ctx.files.cursors();
    AccountView& view = m_ctx.view;
    const bool first = cursors.lastPullAt == 0;
    m_running = true;
    m_ctx.writes.setPassRunning(true);
    if (first) m_ctx.host.syncChanged(false);
    const auto alive = m_ctx.alive;
    const bool nudged = std::exchange(m_nudged, false);
    const bool heard = std::exchange(m_heard, false) || nudged;
    // Looks further back that waited for their pace.
    const bool widenAsked = std::exchange(m_widenAsked, false);
    const bool furtherAsked = std::exchange(m_furtherAsked, false);
    const bool overlap = std::exchange(m_overlapDue, false) || !m_hearsNudges || heard;
    std::optional<qint64> counted = m_count.take();
    const bool ownAiRecords = std::exchange(view.aiPushed, false);
    const bool fullWalk = m_reach.fullWalkDue(cursors.lastFullWalkAt);
    // Slices of a page land between turns of the loop, and pages come seconds apart on a slow network: a cut of
    // the log in such a pause would make the next slice wait for it.
    const store::WalCheckpointer::Hold uncut = db->holdLogCuts();
    PullPass pass;
    bool lookAgain = false;
    try {
        // A clock found behind stamps its changes before where the walks start: a nudge (any nudge, as this device's
        // own changes may come with the other's in one) asks for the walk to reach back as far, as often as its pace
        // allows, and one that must wait for it comes once it may.
        const qint64 lag = fullWalk ? 0 : m_reach.lagSecs();
        bool widen = lag > 0 && (heard || widenAsked || furtherAsked);
        if (widen && !furtherDue()) {
            m_widenAsked = true;
            waitForFurther();
            widen = false;
        }
        qint64 since = std::min(
            m_reach.start(cursors.item, fullWalk, PullReach::Listing::items, overlap || widen, widen ? lag : 0),
            view.rewalkFrom.value_or(std::numeric_limits<qint64>::max()));
        // A walk that reached further back and paused over pages that brought nothing goes on first: one started over
        // would meet those pages again, and never get past them.
        if (const auto paused = m_walk.pausedSince(); paused && *paused < since) since = *paused;
        // Until a walk of the whole account tells what it holds, the store's bookkeeping does.
        if (since > 0 && !view.items.known()) view.items.seed(db->uidsOnAccount());
        // Each step is awaited on its own line: GCC 12 mishandles co_await inside a condition.
        const int receivedBefore = pass.received;
        const int writtenBefore = pass.written;
        bool walked = co_await walkItems(pass, since);
        if (alive.expired()) co_return;
        if (widen) paceFurther(pass.received - receivedBefore);
        bool wholeAccount = since == 0;
        if (walked && view.rewalkFrom && since <= *view.rewalkFrom) view.rewalkFrom.reset();
        // A walk paused over pages that brought nothing keeps its place for the next pass; the deletions, the AI
        // records and the account summary come all the same.
        if (walked || pass.walkPaused) {
            bool deleted =
                co_await m_tombstones.pull(m_reach.start(cursors.tombstone, fullWalk, PullReach::Listing::tombstones,
                                                         overlap || widen, widen ? lag : 0),
                                           pass);
            if (alive.expired()) co_return;
            // A nudge says the account changed. When the pass brought nothing from elsewhere and none of this
            // device's own changes back, what changed lies further back than the walks reach: an item that reached
            // the server long after its time (changed offline, pushed later), or one stamped by a clock further
            // behind than any seen yet. And when the account counted items no walk brought, they are looked for
            // however busy the other devices keep the walks. Own pushes stamped before the walk started (old items
            // queued again) could not show in it: their nudges are taken for theirs.
            const bool unexplained =
                furtherAsked || (nudged && !pass.news && !ownAiRecords && !view.echoes.takePushesBefore(since));
            if (counted && view.items.missing(*counted) <= 0) counted.reset();
            if (walked && !wholeAccount && (unexplained || counted)) {
                walked = co_await walkFurther(pass, unexplained, counted, wholeAccount, since, writtenBefore);
                if (alive.expired()) co_return;
            }
            if (walked || pass.walkPaused) {
                const bool analysed = co_await m_ai.pull(fullWalk);
                if (alive.expired()) co_return;
                pass.changed = pass.changed || deleted || analysed;
                if (store::TesraDb* open = m_ctx.link.store(); open && m_ai.applyPending(*open)) pass.changed = true;
                m_failingSinceMs.reset();
                m_graceTimer.reset();
                m_ctx.health.serverAnswered();
                const qint64 now = m_ctx.clock.nowSecs();
                cursors.lastPullAt = now;
                if (fullWalk && walked) cursors.lastFullWalkAt = now;
                const std::optional<qint64> accountCount = co_await m_summary.fetch();
                if (alive.expired()) co_return;
                // Set against a walk that did not end, the count tells nothing.
                if (accountCount && walked)
                    lookAgain = m_count.check(*accountCount, wholeAccount && counted.has_value(), wholeAccount,
                                              pass.foundBehind);
                co_await m_ctx.files.saveCursors();
                if (alive.expired()) co_return;
                m_ctx.host.syncChanged(pass.changed);
                m_ctx.host.prefetchPhotos();
            }
        }
        // Looked for again by the next pass that comes (a poll, a retry or a nudge).
        if (!walked) m_count.keep(counted);
        // What did not come in whole is asked for over the overlap again (a paused walk goes on from where it was).
        if (!pass.tombstonesListed || (!walked && !pass.walkPaused)) m_overlapDue = m_overlapDue || overlap;
    } catch (const std::exception&) {
        if (alive.expired()) co_return;
        m_count.keep(counted);
        m_overlapDue = m_overlapDue || overlap;
        failed();
    }
    if (alive.expired()) co_return;
    pacePausedWalk(pass.walkPaused);
    // Keys learned from envelopes go to the file with the pass, so a restart still knows the server has them.
    if (m_ctx.files.uploaded().dirty()) {
        co_await m_ctx.files.saveUploaded();
        if (alive.expired()) co_return;
    }
    // The pass's writes end before it does: the next pass finds the store as this one left it.
    try {
        co_await m_ctx.writes.finish();
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        m_ctx.log.appendSyncLog(QStringLiteral("pull: the pulled writes did not end cleanly: ") +
                                QString::fromUtf8(e.what()));
    }
    if (alive.expired()) co_return;
    if (pass.unopened > 0)
        m_ctx.log.appendSyncLog(
            QStringLiteral("pull: %1 of %2 items could not be opened").arg(pass.unopened).arg(pass.received));
    if (pass.unsafeKeys > 0)
        m_ctx.log.appendSyncLog(
            QStringLiteral("pull: %1 items with an unusable blob key were skipped").arg(pass.unsafeKeys));
    m_running = false;
    m_ctx.writes.setPassRunning(false);
    if (first) m_ctx.host.syncChanged(false);
    // A nudge that came while this pass ran may be for something it did not see. When the pass brought something
    // from elsewhere, the nudge may as well have been for that: the next pass finding nothing then says nothing of
    // items older than the walks reach (the account's count still tells of those).
    if (pass.news) m_newsEndedAtMs = m_ctx.clock.nowMs();
    if (std::exchange(m_again, false)) {
        m_nudged = !pass.news;
        m_heard = true;
        start();
    } else if (lookAgain) {
        start();
    }
}

QCoro::Task<bool> ItemPull::walkFurther(PullPass& pass, bool unexplained, std::optional<qint64> counted,
                                        bool& wholeAccount, qint64 walkedFrom, int writtenBefore) {
    const auto alive = m_ctx.alive;
    const SyncCursors& cursors = m_ctx.files.cursors();
    const qint64 back = std::max(ClockLag::kMaxSecs, m_reach.lagSecs());
    const qint64 further = m_reach.start(cursors.item, false, PullReach::Listing::items, true, back);
    // The walk that ran may have reached as far already: one that paused there and went on, or one widened by a clock
    // lag of more than that.
    if (walkedFrom > further) {
        if (!furtherDue()) {
            // Looked for once the pace allows.
            m_furtherAsked = m_furtherAsked || unexplained;
            m_count.keep(counted);
            waitForFurther();
            co_return true;
        }
        const int receivedBefore = pass.received;
        writtenBefore = pass.written;
        const bool walked = co_await walkItems(pass, further);
        if (alive.expired() || !walked) co_return false;
        paceFurther(pass.received - receivedBefore);
    }
    if (further > 0) {
        const qint64 tombstonesFurther =
            std::max<qint64>(0, std::min(m_reach.reach(cursors.tombstone, PullReach::Listing::tombstones),
                                         m_reach.reach(cursors.item, PullReach::Listing::items)) -
                                    back);
        const bool deleted = co_await m_tombstones.pull(tombstonesFurther, pass);
        if (alive.expired()) co_return false;
        pass.changed = pass.changed || deleted;
    }
    wholeAccount = further == 0;
    if (wholeAccount) co_return true;
    const qint64 now = m_ctx.clock.nowSecs();
    bool whole = false;
    if (counted && m_ctx.view.items.missing(*counted) > 0)
        whole = m_count.wholeWalkNow(*counted);
    else if (!counted && pass.written == writtenBefore && now - m_lastDeepWalkAt >= kDeepWalkGapSecs)
        whole = true;
    if (!whole) co_return true;
    m_lastDeepWalkAt = now;
    m_count.walkedWhole(now);
    const bool walked = co_await walkItems(pass, 0);
    if (alive.expired() || !walked) co_return false;
    const bool deleted = co_await m_tombstones.pull(0, pass);
    if (alive.expired()) co_return false;
    pass.changed = pass.changed || deleted;
    wholeAccount = true;
    co_return true;
}

bool ItemPull::furtherDue() const { return m_ctx.clock.nowMs() >= m_furtherDueAtMs; }

void ItemPull::paceFurther(int listed) { m_furtherDueAtMs = m_ctx.clock.nowMs() + listed * kFurtherPace.count(); }

void ItemPull::waitForFurther() {
    if (m_furtherTimer && m_furtherTimer->isActive()) return;
    m_furtherTimer = m_ctx.timers.singleShot(
        std::chrono::milliseconds(std::max<qint64>(0, m_furtherDueAtMs - m_ctx.clock.nowMs())), [this] { lookSoon(); });
}

void ItemPull::pacePausedWalk(bool paused) {
    if (!paused) {
        if (m_walk.pausedSince()) return; // a pass that did not reach it
        m_pausedTimer.reset();
        m_pausedPace = kPausePace;
        return;
    }
    m_pausedTimer = m_ctx.timers.singleShot(m_pausedPace, [this] { start(); });
    m_pausedPace = std::min(m_pausedPace * 2, kPauseCap);
}

} // namespace tesra::sync
