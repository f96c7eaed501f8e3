#include "data/sync/push/outbox.h"

#include "data/sqlite/transaction.h"
#include "data/store/tesra_db.h"
#include "data/sync/ai/ai_exchange.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_health.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/engine/sync_link.h"
#include "platform/log/error_guard.h"
#include "util/time/clock.h"

#include <algorithm>
#include <deque>

namespace tesra::sync {

Outbox::Outbox(PartContext context, AiExchange& ai) : m_ctx(context), m_ai(ai), m_sender(context), m_judge(context) {
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleDelay);
    QObject::connect(&m_settleTimer, &QTimer::timeout, &m_settleTimer, [this] {
        try {
            settleJudged();
        } catch (const std::exception&) {
            // The outcomes stay for the end of the pass, which tries again and reports a failure.
        }
    });
}

void Outbox::start() {
    if (m_ctx.link.bound() && !m_ctx.health.serverFailing()) platform::guarded(flush(), QStringLiteral("sync"));
}

QCoro::Task<void> Outbox::flush() {
    store::TesraDb* db = m_ctx.link.store();
    if (!db || !m_ctx.link.maySend()) co_return;
    if (m_flushing) {
        m_flushAgain = true;
        co_return;
    }
    m_flushing = true;
    (void)m_judge.takeUnauthorized();
    const auto alive = m_ctx.alive;
    const std::optional<QString> token = m_ctx.link.accessToken();
    bool endedOnRetry = false;
    bool wholeBatch = false;
    bool serverFailed = false; // the pass met the server's failures, and they were taken for the server failing
    std::exception_ptr error;
    try {
        const QList<store::PendingOp> ops = inTurn(db->pendingOps(), std::exchange(m_failedThisPass, {}));
        // What an earlier pass could not write (its store was closed, the write failed) is judged again.
        m_judged.clear();
        // Requests out ahead of the one judged next. Outcomes are judged oldest first all the same, so the pass
        // ends where it would have ended had each request waited for the one before.
        std::deque<Sending> out;
        qsizetype sent = 0;
        int width = 1;
        bool changed = false;
        int skips = 0;
        bool capped = false;
        bool failures = false;    // the server failed on some of the pass's requests (5xx, 429)
        bool wentThrough = false; // the server took some of them
        for (qsizetype next = 0; next < ops.size(); ++next) {
            while (sent < ops.size() && qsizetype(out.size()) < width && (out.empty() || !out.front().alone)) {
                const store::PendingOp& op = ops[sent];
                // Two operations of one item go one after the other.
                if (std::ranges::any_of(out, [&](const Sending& s) { return s.op.uid == op.uid; })) break;
                std::optional<Sending> sending = send(op, out.empty());
                if (!sending) break;
                out.push_back(std::move(*sending));
                ++sent;
            }
            Sending current = std::move(out.front());
            out.pop_front();
            const Reply reply = co_await current.reply;
            if (alive.expired()) co_return;
            // The server failed before this answer, and nothing went through since.
            const bool failing = m_ctx.health.serverFailing();
            const Outcome outcome = m_judge.judge(current.op, reply);
            const bool failed = outcome.kind == OutboundKind::skip && isServerFailure(outcome.status);
            failures = failures || failed;
            if (failed) {
                m_failedAtMs[current.op.uid] = m_ctx.clock.steadyMs();
                m_failedThisPass.insert(current.op.uid);
            } else if (outcome.kind != OutboundKind::skip && outcome.kind != OutboundKind::retry)
                m_failedAtMs.remove(current.op.uid);
            db = m_ctx.link.store();
            if (!db) break;
            if (outcome.kind == OutboundKind::retry) {
                m_ctx.health.serverFailed();
                endedOnRetry = true;
                break;
            }
            if (outcome.kind == OutboundKind::skip) {
                width = 1;
                // A server that keeps failing gets one request per retry, not every queued item on every copy.
                // Otherwise a failure may be this item's own: the pass goes on, and the server's state is judged
                // once it ends.
                if (failed && failing) break;
                if (++skips >= kSkipCap) {
                    capped = true;
                    break;
                }
                continue;
            }
            if (outcome.kind == OutboundKind::sent) {
                width = std::min(width + 1, kMaxInFlight);
                // Not a request at all when there was nothing left to send.
                wentThrough = wentThrough || outcome.status != 0;
            }
            // Written with the outcomes judged soon after it, in one commit: one commit per outcome cost 10,000
            // commits (each followed by index merge steps) for 10,000 pushes. Until written, the operation stays
            // queued: a pass cut short sends it again, which is harmless.
            m_judged.append(Judged{.op = current.op, .outcome = outcome, .at = m_ctx.clock.nowSecs()});
            if (!m_settleTimer.isActive()) m_settleTimer.start();
            changed = true;
        }
        if (failures && !endedOnRetry) serverFailed = m_ctx.health.pushesFailed(wentThrough);
        settleJudged();
        // Requests still out when the pass ended stay unjudged: their operations stay queued for the next pass
        // (sending one again is harmless) and their answers change no state. They are waited for, so that one
        // pass runs at a time.
        while (!out.empty()) {
            Sending left = std::move(out.front());
            out.pop_front();
            co_await left.reply;
            if (alive.expired()) co_return;
        }
        // A full batch handled without a retry or the skip cap means more may wait: 10,000 queued items must not
        // take a hundred poll ticks.
        wholeBatch = ops.size() == store::kPendingBatch && !endedOnRetry && !capped && !serverFailed;
        if (changed) m_ctx.host.syncChanged(false);
        // The records wait with the items for a server that just failed.
        if (!serverFailed) {
            co_await m_ai.push();
            if (alive.expired()) co_return;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (alive.expired()) co_return;
    m_flushing = false;
    bool again = std::exchange(m_flushAgain, false) || wholeBatch;
    bool refreshed = false;
    if (m_judge.takeUnauthorized()) {
        // The pass ended at the 401; it goes on with the refreshed token.
        refreshed = co_await m_ctx.health.refreshAfterRefusal(token, false);
        if (alive.expired()) co_return;
        if (refreshed) {
            again = true;
            endedOnRetry = false;
        }
    }
    // The refused pass counted as a failure; with a fresh token it goes on at once all the same.
    if (refreshed && m_ctx.link.bound())
        platform::guarded(flush(), QStringLiteral("sync"));
    else if (again && !endedOnRetry) {
        // The pass runs up to its first request within start().
        m_following = true;
        start();
        m_following = false;
    }
    if (error) std::rethrow_exception(error);
}

QList<store::PendingOp> Outbox::inTurn(QList<store::PendingOp> ops, const QSet<QString>& failedLastPass) {
    const bool following = std::exchange(m_following, false);
    // Failures of items no longer queued are forgotten.
    QSet<QString> queued;
    for (const store::PendingOp& op : std::as_const(ops))
        queued.insert(op.uid);
    m_failedAtMs.removeIf([&](const auto& entry) { return !queued.contains(entry.key()); });
    if (m_failedAtMs.isEmpty()) return ops;
    // The pass that follows the last at once (a copy made while it ran) leaves what the server failed on in it for
    // a later pass, rather than sending it again milliseconds after its failure.
    if (following) ops.removeIf([&](const store::PendingOp& op) { return failedLastPass.contains(op.uid); });
    // While the server fails, a pass ends at its first failure, so the items failed on go last, the longest ago
    // first: an item the server fails on for its own sake (while the pull fails too) then holds back the copies
    // queued after it for one retry, not for as long as the pull fails. The operations of one item keep their order.
    if (m_ctx.health.serverFailing())
        std::ranges::stable_sort(ops, {}, [&](const store::PendingOp& op) { return m_failedAtMs.value(op.uid, -1); });
    return ops;
}

void Outbox::settleJudged() {
    m_settleTimer.stop();
    store::TesraDb* db = m_ctx.link.store();
    if (m_judged.isEmpty() || !db) return;
    sql::Transaction tx(db->connection());
    for (const Judged& judged : std::as_const(m_judged)) {
        // An operation queued again while its request was out stays queued, unjudged: the next pass sends the
        // newer state.
        if (!db->clearSentOp(judged.op)) continue;
        if (judged.outcome.kind == OutboundKind::rejected)
            db->recordRejection(judged.op.uid, judged.op.op, judged.outcome.status, judged.at);
        else
            db->clearRejection(judged.op.uid, judged.op.op);
    }
    tx.commit();
    m_judged.clear();
}

std::optional<Outbox::Sending> Outbox::send(const store::PendingOp& op, bool nothingOut) {
    if (op.op == store::kOpDelete) return Sending{.op = op, .reply = m_sender.deleteRemote(op.uid, op.queuedAt)};
    store::TesraDb* db = m_ctx.link.store();
    const auto item = db ? db->getByUid(op.uid) : std::nullopt;
    // Deleted here since it was queued: nothing left to send.
    if (!item) return Sending{.op = op, .reply = ItemSender::known(Outcome{.kind = OutboundKind::sent})};
    if (item->blobKey && !m_ctx.files.uploaded().contains(*item->blobKey)) {
        // Its upload may be large and reports its progress: it goes out alone.
        if (!nothingOut) return std::nullopt;
        return Sending{.op = op, .reply = m_sender.pushTesra(*item), .alone = true};
    }
    return Sending{.op = op, .reply = m_sender.putEnvelope(*item)};
}

} // namespace tesra::sync
