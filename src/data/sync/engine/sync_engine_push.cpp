// The outbox: queued pushes (blob first, then the sealed envelope) and deletes, sent oldest first, each
// answer turned into sent, retry, skip or a rejection kept until the user retries.
#include "data/sync/engine/sync_engine.h"

#include "crypto/tesra_crypto.h"
#include "data/blobs/blob_folder.h"
#include "data/sqlite/transaction.h"
#include "data/store/sync_records.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/blobs/blob_upload.h"
#include "data/sync/engine/item_envelope.h"
#include "data/sync/jobs/sync_jobs.h"
#include "platform/log/error_guard.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QFile>

#include <algorithm>
#include <deque>

namespace tesra::sync {

using namespace std::chrono_literals;

namespace {

// Final refusals of an item push or delete.
bool isFinalRefusal(int status) { return status == 400 || status == 402 || status == 409 || status == 413; }

// The server's own trouble, not the item's: it failed, or asks for a pause.
bool isServerFailure(int status) { return status >= 500 || status == 429; }

// Reads and seals a blob file off the event loop; none when the file cannot be read.
struct SealBlobJob {
    QString path;
    crypto::SecretBytes key;
    QString blobKey;
    std::optional<QByteArray> operator()() const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray plain = file.readAll();
        if (file.error() != QFile::NoError) return std::nullopt;
        return crypto::TesraCrypto::sealBlobSync(key, blobKey, plain);
    }
};

QCoro::Task<std::optional<Headers>> noFreshHeaders() { co_return std::nullopt; }

} // namespace

QCoro::Task<void> SyncEngine::flushPending() {
    store::TesraDb* db = store();
    if (!db || !maySend() || !m_syncUrl) co_return;
    if (m_flushing) {
        m_flushAgain = true;
        co_return;
    }
    m_flushing = true;
    m_pushUnauthorized = false;
    const auto alive = lifetime();
    const std::optional<QString> token = m_accessToken;
    bool endedOnRetry = false;
    bool wholeBatch = false;
    bool serverFailed = false; // the last answer judged was the server's failure
    std::exception_ptr error;
    try {
        const QList<store::PendingOp> ops = db->pendingOps();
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
            const bool failing = m_offlineSinceMs.has_value();
            const Outcome outcome = judge(current.op, reply);
            serverFailed = outcome.kind == OutboundKind::skip && isServerFailure(outcome.status);
            db = store();
            if (!db) break;
            if (outcome.kind == OutboundKind::retry) {
                reportOffline();
                endedOnRetry = true;
                break;
            }
            if (outcome.kind == OutboundKind::skip) {
                width = 1;
                // A server that keeps failing gets one request per retry, not every queued item on every copy. A
                // failure right after an answer that went through may be this item's own: the pass goes on.
                if (serverFailed && failing) break;
                if (++skips >= kSkipCap) {
                    capped = true;
                    break;
                }
                continue;
            }
            if (outcome.kind == OutboundKind::sent) width = std::min(width + 1, kMaxInFlight);
            // Written with the outcomes judged soon after it, in one commit: one commit per outcome cost 10,000
            // commits (each followed by index merge steps) for 10,000 pushes. Until written, the operation stays
            // queued: a pass cut short sends it again, which is harmless.
            m_judged.append(Judged{.op = current.op, .outcome = outcome, .at = m_ctx.clock.nowSecs()});
            if (!m_settleTimer.isActive()) m_settleTimer.start();
            changed = true;
        }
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
        wholeBatch = ops.size() == kBatch && !endedOnRetry && !capped && !serverFailed;
        if (changed) notify();
        // The records wait with the items for a server that just failed.
        if (!serverFailed) {
            co_await pushAiRecords();
            if (alive.expired()) co_return;
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (alive.expired()) co_return;
    m_flushing = false;
    bool again = std::exchange(m_flushAgain, false) || wholeBatch;
    bool refreshed = false;
    if (std::exchange(m_pushUnauthorized, false)) {
        // The pass ended at the 401; it goes on with the refreshed token.
        refreshed = co_await refreshAfterRefusal(token);
        if (alive.expired()) co_return;
        if (refreshed) {
            again = true;
            endedOnRetry = false;
        }
    }
    // The refused pass counted as a failure; with a fresh token it goes on at once all the same.
    if (refreshed && active())
        platform::guarded(flushPending(), QStringLiteral("sync"));
    else if (again && !endedOnRetry)
        startFlush();
    if (error) std::rethrow_exception(error);
}

void SyncEngine::settleJudged() {
    m_settleTimer.stop();
    store::TesraDb* db = store();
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

QCoro::Task<SyncEngine::Reply> SyncEngine::known(Outcome outcome) { co_return Reply{.outcome = outcome}; }

std::optional<SyncEngine::Sending> SyncEngine::send(const store::PendingOp& op, bool nothingOut) {
    if (op.op == store::kOpDelete) return Sending{.op = op, .reply = deleteRemote(op.uid, op.queuedAt)};
    store::TesraDb* db = store();
    const auto item = db ? db->getByUid(op.uid) : std::nullopt;
    // Deleted here since it was queued: nothing left to send.
    if (!item) return Sending{.op = op, .reply = known(Outcome{.kind = OutboundKind::sent})};
    if (item->blobKey && !m_uploaded.contains(*item->blobKey)) {
        // Its upload may be large and reports its progress: it goes out alone.
        if (!nothingOut) return std::nullopt;
        return Sending{.op = op, .reply = pushTesra(*item), .alone = true};
    }
    return Sending{.op = op, .reply = putEnvelope(*item)};
}

SyncEngine::Outcome SyncEngine::judge(const store::PendingOp& op, const Reply& reply) {
    const Outcome outcome = reply.outcome               ? *reply.outcome
                            : op.op == store::kOpDelete ? judgeDelete(reply.exchange)
                                                        : judgePut(reply.exchange);
    if (!reply.outcome && outcome.kind == OutboundKind::sent && reply.exchange.answer) noteSent(op, reply);
    // A failing server has the outbox back off with the pull, a blob's upload included.
    if (outcome.kind == OutboundKind::skip && isServerFailure(outcome.status)) reportOffline();
    return outcome;
}

void SyncEngine::noteSent(const store::PendingOp& op, const Reply& reply) {
    const ApiResponse& answer = *reply.exchange.answer;
    // The account says, where it says anything, whether it carried the change out: it keeps a newer version of the
    // item than the change, and the change goes no further.
    const auto body = answer.object();
    const json::Value applied = body ? body->value(QStringLiteral("applied")) : json::Value();
    const bool kept = applied.isBool() && !applied.toBool();
    if (op.op == store::kOpPush) {
        if (kept || !reply.pushedAt) return;
        m_accountItems.placed(op.uid);
        m_echoes.pushed(op.uid, *reply.pushedAt);
        return;
    }
    if (kept) {
        // Deleted here after every version this device had seen (the delete is stamped so), the account holds one
        // changed later elsewhere: newest wins there, and here too. It was dropped if a walk brought it while the
        // delete waited; the next walk reaches back to the delete's time to bring it again.
        const qint64 from = op.queuedAt - 1;
        m_rewalkFrom = m_rewalkFrom ? std::min(*m_rewalkFrom, from) : from;
        return;
    }
    m_accountItems.removed(op.uid);
    if (answer.status != 404) m_echoes.deleted(op.uid, op.queuedAt);
}

QCoro::Task<std::optional<SyncEngine::Outcome>> SyncEngine::uploadBlobFirst(models::Tesra item) {
    const QString key = *item.blobKey;
    const auto path = m_ctx.blobs.pathIfExists(item.blobKey);
    // The blob file is gone: blocked until the user retries (with the file back).
    if (!path) co_return Outcome{.kind = OutboundKind::rejected, .status = 0};
    const auto alive = lifetime();
    SealBlobJob job{*path, *m_masterKey, key};
    const std::optional<QByteArray> sealed = co_await offThread(std::move(job));
    if (alive.expired()) co_return Outcome{.kind = OutboundKind::retry};
    if (!sealed) co_return Outcome{.kind = OutboundKind::rejected, .status = 0};
    if (!m_masterKey) co_return Outcome{.kind = OutboundKind::retry};

    const QString uid = item.uid;
    setUploadProgress(uid, 0.0);
    BlobUpload upload = blobUpload(uid, key, *sealed);
    std::optional<Outcome> outcome;
    std::exception_ptr transport;
    try {
        co_await uploadBlobWire(m_ctx.api, m_ctx.timers, std::move(upload));
    } catch (const BlobRejected& e) {
        outcome = Outcome{.kind = OutboundKind::rejected, .status = e.status()};
    } catch (const BlobUploadFailed& e) {
        outcome = Outcome{.kind = OutboundKind::skip, .status = e.status()};
    } catch (...) {
        transport = std::current_exception();
    }
    if (alive.expired()) co_return Outcome{.kind = OutboundKind::retry};
    setUploadProgress(uid, std::nullopt);
    if (transport) std::rethrow_exception(transport);
    if (outcome) co_return outcome;
    m_uploaded.add(key);
    co_await saveUploaded();
    co_return std::nullopt;
}

BlobUpload SyncEngine::blobUpload(const QString& uid, const QString& key, const QByteArray& sealed) {
    // Built outside the coroutines: GCC 12 miscompiles lambdas that capture a coroutine's parameters.
    return BlobUpload{.blobKey = key,
                      .urlFor = [this](const QString& path) { return joinUrl(m_syncUrl.value_or(QString()), path); },
                      .headers = requestHeaders(),
                      .sealed = sealed,
                      .onProgress = [this, uid](double fraction) { setUploadProgress(uid, fraction); },
                      // The upload may outlive the engine (its request finishes on the client, which stays).
                      .renewHeaders =
                          [this, alive = lifetime()](Headers refused, bool carried) {
                              return alive.expired() ? noFreshHeaders() : renewedHeaders(std::move(refused), carried);
                          }};
}

QCoro::Task<std::optional<Headers>> SyncEngine::renewedHeaders(Headers refused, bool carried) {
    // The upload goes out alone, so it can wait for the refresh itself and go on: a refusal judged at the end of
    // the pass would leave a photo for the next poll, and a multipart upload would start over from its first part.
    const QByteArray bearer = refused.value("Authorization");
    const QByteArray prefix = QByteArrayLiteral("Bearer ");
    std::optional<QString> token;
    if (bearer.startsWith(prefix)) token = QString::fromUtf8(bearer.mid(prefix.size()));
    // The token went through before it expired: a refresh is due, however recent the one that gave it.
    if (carried && token == m_accessToken) m_refusalRefreshed = false;
    const auto alive = lifetime();
    const bool renewed = co_await refreshAfterRefusal(std::move(token));
    if (alive.expired() || !renewed) co_return std::nullopt;
    co_return requestHeaders();
}

QCoro::Task<SyncEngine::Reply> SyncEngine::pushTesra(models::Tesra item) {
    if (!m_masterKey) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
    const auto alive = lifetime();
    try {
        const std::optional<Outcome> blobOutcome = co_await uploadBlobFirst(item);
        if (alive.expired()) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
        if (blobOutcome) co_return Reply{.outcome = blobOutcome};
    } catch (const std::exception& e) {
        if (alive.expired()) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
        co_return Reply{.exchange = Exchange{.error = QString::fromUtf8(e.what())}};
    }
    Reply reply = co_await putEnvelope(std::move(item));
    co_return reply;
}

QCoro::Task<SyncEngine::Reply> SyncEngine::putEnvelope(models::Tesra item) {
    if (!m_masterKey) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
    const auto alive = lifetime();
    try {
        const json::Object sealed =
            crypto::TesraCrypto::sealTesraPayloadSync(*m_masterKey, item.uid, itemPayload(item));
        ApiRequest put =
            request("PUT", QStringLiteral("/tesra/") + pathSegment(item.uid), 20s).withJson(itemEnvelope(item, sealed));
        ApiResponse answer = co_await m_ctx.api.send(std::move(put));
        if (alive.expired()) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
        co_return Reply{.exchange = Exchange{.answer = std::move(answer)}, .pushedAt = item.updatedAt};
    } catch (const std::exception& e) {
        if (alive.expired()) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
        co_return Reply{.exchange = Exchange{.error = QString::fromUtf8(e.what())}};
    }
}

std::optional<SyncEngine::Outcome> SyncEngine::unauthorized(const ApiResponse& answer) {
    // The token expired early (this clock is slow, or the server ended it): every request of the pass would be
    // refused alike, so the pass ends and the token is refreshed. A revoked session is the pull's to judge.
    if (answer.status != 401 || answer.hasErrorCode(QStringLiteral("session_revoked"))) return std::nullopt;
    m_pushUnauthorized = true;
    return Outcome{.kind = OutboundKind::retry, .status = 401};
}

SyncEngine::Outcome SyncEngine::judgePut(const Exchange& exchange) {
    if (!exchange.answer) {
        log(QStringLiteral("push /tesra transport error: ") + exchange.error);
        reportOffline();
        return Outcome{.kind = OutboundKind::retry};
    }
    const ApiResponse& answer = *exchange.answer;
    if (answer.isSuccess()) {
        reportOnline();
        setEmailUnverified(false);
        return Outcome{.kind = OutboundKind::sent, .status = answer.status};
    }
    if (answer.status == 403 && answer.hasErrorCode(QStringLiteral("email_unverified"))) {
        reportOnline();
        setEmailUnverified(true);
        return Outcome{.kind = OutboundKind::skip, .status = 403};
    }
    log(QStringLiteral("push /tesra -> %1 %2").arg(answer.status).arg(answer.textForLog()));
    if (const auto refused = unauthorized(answer)) return *refused;
    return Outcome{.kind = isFinalRefusal(answer.status) ? OutboundKind::rejected : OutboundKind::skip,
                   .status = answer.status};
}

QCoro::Task<SyncEngine::Reply> SyncEngine::deleteRemote(QString uid, qint64 queuedAt) {
    if (!m_masterKey) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
    const auto alive = lifetime();
    ApiRequest remove = request("DELETE", QStringLiteral("/tesra/") + pathSegment(uid), 10s,
                                {{QStringLiteral("deleted_at"), QString::number(queuedAt)}});
    try {
        ApiResponse answer = co_await m_ctx.api.send(std::move(remove));
        if (alive.expired()) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
        co_return Reply{.exchange = Exchange{.answer = std::move(answer)}};
    } catch (const std::exception& e) {
        if (alive.expired()) co_return Reply{.outcome = Outcome{.kind = OutboundKind::retry}};
        co_return Reply{.exchange = Exchange{.error = QString::fromUtf8(e.what())}};
    }
}

SyncEngine::Outcome SyncEngine::judgeDelete(const Exchange& exchange) {
    if (!exchange.answer) {
        reportOffline();
        return Outcome{.kind = OutboundKind::retry};
    }
    const int status = exchange.answer->status;
    if (exchange.answer->isSuccess() || status == 404) {
        reportOnline();
        return Outcome{.kind = OutboundKind::sent, .status = status};
    }
    if (const auto refused = unauthorized(*exchange.answer)) return *refused;
    return Outcome{.kind = isFinalRefusal(status) ? OutboundKind::rejected : OutboundKind::skip, .status = status};
}

void SyncEngine::setUploadProgress(const QString& uid, std::optional<double> fraction) {
    if (!fraction) {
        if (m_uploadProgress.remove(uid)) notify();
        return;
    }
    m_uploadProgress.insert(uid, *fraction);
    const qint64 now = m_ctx.clock.nowMs();
    if (now - m_lastProgressNoticeMs < 100) return;
    m_lastProgressNoticeMs = now;
    notify();
}

} // namespace tesra::sync
