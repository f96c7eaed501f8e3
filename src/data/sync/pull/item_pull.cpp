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

namespace tesra::sync {

namespace {

constexpr ListKind kKinds[] = {ListKind::items, ListKind::tombstones, ListKind::aiRecords};

} // namespace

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
    m_asked.overlapOwed = true;
    if (connected) m_asked.nudgesMissed = true;
}

void ItemPull::onNudge(int messages) {
    // The socket heard the last of them kPokeDelay ago.
    const qint64 heardMs = m_ctx.clock.steadyMs() - SyncSocket::kPokeDelay.count();
    m_count.nudged(heardMs);
    m_asked.nudged = true;
    m_asked.messages += std::max(1, messages);
    m_asked.heardFrom(heardMs - (std::max(1, messages) - 1) * SyncSocket::kPokeDelay.count(), heardMs);
    lookSoon();
}

int ItemPull::Asked::echoesAmong(const QList<qint64>& answeredMs) const {
    if (fromMs > heardMs) return 0;
    return int(std::count_if(answeredMs.begin(), answeredMs.end(), [this](qint64 at) {
        return at >= fromMs - kEchoSlackMs && at <= heardMs + kEchoSlackMs;
    }));
}

void ItemPull::failed() {
    if (!m_failingSinceMs) {
        m_failingSinceMs = m_ctx.clock.steadyMs();
        m_graceTimer = m_ctx.timers.singleShot(kOfflineGrace, [this] { m_ctx.host.syncChanged(false); });
    }
    m_ctx.health.serverFailed();
}

void ItemPull::forgetAccount() {
    m_walk.forget();
    m_count.forgetAccount();
    m_reach.forget();
    m_dailyAtMs.reset();
    m_reachedNow.reset();
    m_asked = {};
}

void ItemPull::stop() {
    m_summary.forget();
    m_failingSinceMs.reset();
    m_graceTimer.reset();
    m_count.stop();
    m_pausedTimer.reset();
    m_asked = {};
}

bool ItemPull::dailyDue() const {
    if (m_dailyAtMs) return m_ctx.clock.steadyMs() - *m_dailyAtMs >= std::chrono::milliseconds(kDailyWalk).count();
    // Not yet in this run: the cursor file's time tells (a time ahead of this clock was taken as now, see run()).
    return m_ctx.clock.nowSecs() - m_ctx.files.cursors().lastFullWalkAt >= std::chrono::seconds(kDailyWalk).count();
}

PassFacts ItemPull::facts(const Asked& asked) const {
    const SyncCursors& cursors = m_ctx.files.cursors();
    const CountHint::Look count = m_count.look();
    PassFacts facts{.nudged = asked.nudged,
                    .overlapOwed = asked.overlapOwed,
                    .lookFar = asked.lookFar || asked.nudgesMissed || count.far,
                    .wholeAccount = count.whole,
                    .daily = dailyDue(),
                    .rewalkFrom = m_ctx.view.rewalkFrom,
                    .pausedSince = m_walk.pausedSince(),
                    .serverNow = m_reach.serverNow(),
                    .ceiling = m_reach.ceiling(),
                    .lagSecs = m_reach.lagSecs(),
                    .cursor = {cursors.item, cursors.tombstone, cursors.ai}};
    for (const ListKind kind : kKinds)
        facts.listedAt[int(kind)] = m_reach.listedAt(kind);
    const bool ahead = std::any_of(facts.cursor.begin(), facts.cursor.end(), [&](qint64 cursor) {
        return std::min(cursor, facts.ceiling) > facts.serverNow + kOverlapSecs;
    });
    if (ahead && (!m_reachedNow ||
                  m_ctx.clock.steadyMs() - m_reachedNow->steadyMs >= std::chrono::milliseconds(kCatchUp).count()))
        facts.catchUpFrom = m_reachedNow ? m_reachedNow->serverSecs - kOverlapSecs : facts.serverNow - kOverlapSecs;
    return facts;
}

QCoro::Task<bool> ItemPull::walkItems(PullPass& pass, qint64 since) {
    const auto alive = m_ctx.alive;
    const WalkEnd end = co_await m_walk.walk(pass, since);
    if (end == WalkEnd::refused && !alive.expired()) failed();
    co_return end == WalkEnd::ended;
}

void ItemPull::learn(const Asked& asked, const PassFacts& facts, const PullPlan& plan, const PullPass& pass,
                     int ownAiRecords) {
    // A list over the overlap that came in whole: a push that reaches the account after it began was stamped no
    // earlier than the overlap before that.
    for (const ListKind kind : kKinds) {
        const auto at = pass.listedAt[int(kind)];
        if (at && *at > 0 && plan.coversOverlap(kind)) m_reach.listed(kind, *at);
    }
    // What a list that looked for it found behind the overlap tells how far behind the account's the clock it came
    // from runs.
    const qint64 steady = m_ctx.clock.steadyMs();
    if (pass.newestBehind) m_reach.lag().observe(facts.serverNow - *pass.newestBehind, steady);
    const qint64 itemsSince = plan.of(ListKind::items).since;
    // Every list reached as far back as a clock can be off: looking further back finds nothing more of any clock.
    const bool listedFar = std::all_of(plan.lists.begin(), plan.lists.end(), [&](const PlannedList& list) {
        return list.since <= facts.serverNow - kFarSecs - kOverlapSecs;
    });
    // What a pass nothing nudged brought may be what the next nudge is for, when it began after the nudge was heard
    // (it ran between the nudge and its poke); what came before was for earlier nudges. This device's own changes
    // shown back are the echoes of the nudges heard as they were answered, whichever pass brought them.
    const int seen = pass.seen + ownAiRecords;
    const QList<qint64> own = pass.ownAnswered + m_ctx.view.echoes.takePushesBefore(itemsSince);
    // A list as far back as a clock can be off (short of the whole account, and ended) brought fewer changes than the
    // nudges it answers had left: those were stored further back still (an import of old history), and the count's
    // walk of the whole account looks for them whether the count shows them or not.
    const auto beyondFar = [&](int brought, int owed) {
        if (listedFar && itemsSince > 0 && !pass.walkPaused && brought < owed) m_count.nudgeBeyondFar(asked.heardMs);
    };
    if (!asked.nudged) {
        m_credit = {.beganMs = pass.beganMs, .seen = seen, .ownAnswered = own};
        beyondFar(seen + asked.echoesAmong(own), asked.farFor);
        return;
    }
    const int credited =
        (m_credit.beganMs >= asked.heardMs ? m_credit.seen : 0) + asked.echoesAmong(m_credit.ownAnswered);
    const int brought = m_seenForNudge + seen + asked.echoesAmong(own) + credited;
    m_credit = {};
    m_seenForNudge = 0;
    beyondFar(brought, asked.messages + asked.farFor);
    if (listedFar) return;
    // A change that answers a nudge stamped well behind the account's clock, further than any clock was found behind:
    // a device pushing what it held back (changed offline, queued while the account failed), whose older changes lie
    // behind the overlap. They are looked for; and a clock that is merely that far behind is learned, so that its
    // next changes do not look for them again.
    if (pass.lateBySecs && *pass.lateBySecs > kLateSecs && *pass.lateBySecs > facts.lagSecs) {
        m_reach.lag().observe(*pass.lateBySecs, steady);
        m_asked.lookFar = true;
        return;
    }
    // A nudge says the account changed, one message a change. When the passes since it was heard brought fewer
    // changes from elsewhere and of this device's own than it had messages, what changed lies further back than
    // their lists reached: stamped by a clock further behind than any seen yet, or pushed long after its time,
    // perhaps in one burst with others that did come. Own pushes stamped before the walk started (old items queued
    // again) could not show in it, and own AI records went out: their nudges are taken for theirs. A walk that
    // paused may bring them yet.
    if (brought >= asked.messages) return;
    if (pass.walkPaused) {
        m_seenForNudge = brought;
        m_asked.messages += asked.messages;
        m_asked.heardFrom(asked.fromMs, asked.heardMs);
        return;
    }
    m_asked.lookFar = true;
    m_asked.farFor += asked.messages - brought;
    m_asked.heardFrom(asked.fromMs, asked.heardMs);
    m_count.nudgeUnexplained(asked.heardMs);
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
    // A walk of everything saved at a time ahead of this clock (set back since): the day is counted from now, not
    // from when the clock gets there.
    if (!m_dailyAtMs && cursors.lastFullWalkAt > m_ctx.clock.nowSecs()) m_dailyAtMs = m_ctx.clock.steadyMs();

    // This clock was set since the last pass: what its cursors and ceiling made of the other devices' stamps no
    // longer holds, and what they let pass may lie anywhere a clock can be off. The next pass looks that far back.
    const qint64 setBy = m_ctx.clock.setByMs();
    if (m_clockSetBy && std::abs(setBy - *m_clockSetBy) > kClockSetMs) m_asked.lookFar = true;
    m_clockSetBy = setBy;
    const Asked asked = std::exchange(m_asked, Asked{.overlapOwed = false});
    // An AI record of this device's went out since the last pass began: a nudge may be its echo.
    const int ownAiRecords = std::exchange(view.aiPushed, 0);
    const PassFacts facts = this->facts(asked);
    const PullPlan plan = planPass(facts);
    const qint64 itemsSince = plan.of(ListKind::items).since;
    const bool whole = itemsSince == 0;
    const bool everything = facts.daily && std::all_of(plan.lists.begin(), plan.lists.end(),
                                                       [](const PlannedList& list) { return list.since == 0; });
    // Slices of a page land between turns of the loop, and pages come seconds apart on a slow network: a cut of
    // the log in such a pause would make the next slice wait for it.
    const store::WalCheckpointer::Hold uncut = db->holdLogCuts();
    // Until a walk of the whole account tells what it holds, the store's bookkeeping does.
    if (!whole && !view.items.known()) view.items.seed(db->uidsOnAccount());
    m_count.passBegins(whole);
    PullPass pass;
    pass.beganMs = m_ctx.clock.steadyMs();
    pass.plannedBy(plan, facts.serverNow);
    bool landed = false;
    try {
        // Each step is awaited on its own line: GCC 12 mishandles co_await inside a condition.
        const bool walked = co_await walkItems(pass, itemsSince);
        if (alive.expired()) co_return;
        if (walked && view.rewalkFrom && itemsSince <= *view.rewalkFrom) view.rewalkFrom.reset();
        // A walk paused over pages that brought nothing keeps its place for the next pass (which goes on with it from
        // where it reached back to); the deletions, the AI records and the account summary come all the same.
        if (walked || pass.walkPaused) {
            const bool deleted = co_await m_tombstones.pull(plan.of(ListKind::tombstones).since, pass);
            if (alive.expired()) co_return;
            const bool analysed = co_await m_ai.pull(plan.of(ListKind::aiRecords).since, pass);
            if (alive.expired()) co_return;
            pass.changed = pass.changed || deleted || analysed;
            if (store::TesraDb* open = m_ctx.link.store(); open && m_ai.applyPending(*open)) pass.changed = true;
            m_failingSinceMs.reset();
            m_graceTimer.reset();
            m_ctx.health.serverAnswered();
            const qint64 now = m_ctx.clock.nowSecs();
            cursors.lastPullAt = now;
            if (everything && walked && pass.listed(ListKind::tombstones) && pass.listed(ListKind::aiRecords)) {
                cursors.lastFullWalkAt = now;
                m_dailyAtMs = m_ctx.clock.steadyMs();
            }
            const std::optional<qint64> accountCount = co_await m_summary.fetch();
            if (alive.expired()) co_return;
            landed = true;
            if (facts.nudged || facts.catchUpFrom)
                m_reachedNow = ReachedNow{.steadyMs = m_ctx.clock.steadyMs(), .serverSecs = facts.serverNow};
            learn(asked, facts, plan, pass, ownAiRecords);
            // Set against a walk that did not end, the count tells nothing.
            if (walked)
                m_count.counted(accountCount, itemsSince <= facts.serverNow - kFarSecs - kOverlapSecs, whole,
                                pass.itemsBehind > 0);
            co_await m_ctx.files.saveCursors();
            if (alive.expired()) co_return;
            m_ctx.host.syncChanged(pass.changed);
            m_ctx.host.prefetchPhotos();
        }
    } catch (const std::exception&) {
        if (alive.expired()) co_return;
        failed();
    }
    if (alive.expired()) co_return;
    // What the pass was asked for and did not do is asked for by the next; so is the overlap, when a list did not come
    // in whole (a paused walk goes on from where it was): a list refused or cut short starts no later next time than
    // where the cursor has it.
    if (!landed) {
        if (asked.nudged)
            m_seenForNudge += pass.seen + asked.echoesAmong(pass.ownAnswered);
        else
            m_credit = {.beganMs = pass.beganMs, .seen = pass.seen, .ownAnswered = pass.ownAnswered};
        m_asked.nudged = m_asked.nudged || asked.nudged;
        m_asked.messages += asked.messages;
        m_asked.lookFar = m_asked.lookFar || asked.lookFar;
        m_asked.nudgesMissed = m_asked.nudgesMissed || asked.nudgesMissed;
        m_asked.farFor += asked.farFor;
        m_asked.heardFrom(asked.fromMs, asked.heardMs);
    }
    for (const ListKind kind : kKinds) {
        if (!pass.listed(kind) && !(kind == ListKind::items && pass.walkPaused)) m_asked.overlapOwed = true;
    }
    const CountHint::Look count = m_count.look();
    const bool lookAgain = m_asked.lookFar || count.far || count.whole;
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
    // items older than its lists reach (the account's count still tells of those).

    if (std::exchange(m_again, false) || (landed && lookAgain)) start();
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
