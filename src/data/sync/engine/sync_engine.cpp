#include "data/sync/engine/sync_engine.h"

#include "crypto/tesra_crypto.h"
#include "data/sqlite/transaction.h"
#include "data/store/sync_records.h"
#include "data/store/tesra_db.h"
#include "data/sync/ai/ai_exchange.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/part_context.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/engine/sync_link.h"
#include "data/sync/pull/item_pull.h"
#include "data/sync/socket/sync_socket.h"
#include "platform/log/app_log.h"
#include "platform/log/error_guard.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QCoroSignal>

#include <algorithm>
#include <stdexcept>

namespace tesra::sync {

using namespace std::chrono_literals;

class SyncEngine::Link final : public SyncLink, public SyncHealth {
public:
    explicit Link(SyncEngine& engine) : m_engine(engine) {}

    store::TesraDb* store() const override { return m_engine.store(); }
    const crypto::SecretBytes* masterKey() const override { return m_engine.masterKey(); }
    bool bound() const override { return m_engine.active(); }
    // A binding always has its base URL; it is asked for all the same, as nothing could be sent without it.
    bool maySend() const override { return m_engine.maySend() && m_engine.m_syncUrl; }
    std::optional<QString> accessToken() const override { return m_engine.m_accessToken; }
    QUrl endpoint(const QString& path) const override { return joinUrl(m_engine.m_syncUrl.value_or(QString()), path); }
    Headers requestHeaders() const override { return m_engine.requestHeaders(); }

    bool serverFailing() const override { return m_engine.m_offlineSinceMs.has_value(); }
    void serverAnswered() override { m_engine.reportOnline(); }
    void serverFailed() override {
        m_engine.m_pushFailures = PushFailures::none;
        m_engine.reportOffline();
    }
    bool pushesFailed(bool othersWentThrough) override { return m_engine.judgePushFailures(othersWentThrough); }
    QCoro::Task<bool> refreshAfterRefusal(std::optional<QString> refused, bool carried) override {
        // The token went through before it expired: a refresh is due, however recent the one that gave it.
        if (carried && refused == m_engine.m_accessToken) m_engine.m_refusalRefreshed = false;
        return m_engine.refreshAfterRefusal(std::move(refused));
    }
    void sessionRevoked() override {
        m_engine.m_refreshToken.reset();
        m_engine.setSignedOut(true);
    }
    void emailUnverified(bool unverified) override { m_engine.setEmailUnverified(unverified); }

private:
    SyncEngine& m_engine;
};

SyncEngine::SyncEngine(SyncContext context, QObject* parent)
    : QObject(parent), m_ctx(std::move(context)), m_files(m_ctx.dataDir), m_reach(m_ctx.clock),
      m_link(std::make_unique<Link>(*this)) {
    const PartContext parts{.link = *m_link,
                            .health = *m_link,
                            .api = m_ctx.api,
                            .clock = m_ctx.clock,
                            .timers = m_ctx.timers,
                            .blobs = m_ctx.blobs,
                            .log = m_ctx.log,
                            .host = m_ctx.host,
                            .files = m_files,
                            .view = m_view,
                            .writes = m_writes,
                            .alive = m_alive};
    m_ai = std::make_unique<AiExchange>(parts, m_reach);
    m_outbox = std::make_unique<Outbox>(parts, *m_ai);
    m_pull = std::make_unique<ItemPull>(parts, m_reach, *m_ai, [this] { startFlush(); });
}

SyncEngine::~SyncEngine() {
    // Coroutines still suspended in a request find the engine gone when they resume.
    m_alive.reset();
    m_pollTimer.reset();
    m_graceTimer.reset();
    m_retryTimer.reset();
    m_socket.reset();
    m_pull.reset();
}

store::TesraDb* SyncEngine::store() const { return m_ctx.host.syncStore(); }

void SyncEngine::notify(bool itemsChanged) { m_ctx.host.syncChanged(itemsChanged); }

void SyncEngine::log(const QString& line) { m_ctx.log.appendSyncLog(line); }

void SyncEngine::forgetUploaded(const QString& key) {
    if (m_files.uploaded().forget(key)) platform::guarded(m_files.saveUploaded(), QStringLiteral("sync"));
}

QCoro::Task<void> SyncEngine::flushPending() { return m_outbox->flush(); }

QCoro::Task<void> SyncEngine::pullRemote() { return m_pull->run(); }

bool SyncEngine::idle() const { return !m_outbox->flushing() && !m_pull->running(); }

// ---- Binding entries ----

void SyncEngine::setBinding(SyncBinding binding) {
    // Any other length could seal nothing: every push would fail. Refused before anything of the binding is kept.
    if (binding.masterKey.size() != crypto::TesraCrypto::kMasterKeyBytes)
        throw std::invalid_argument("the vault master key is not 32 bytes long");
    QString base = binding.baseUrl;
    while (base.endsWith(u'/'))
        base.chop(1);
    m_syncUrl = base;
    m_accessToken = binding.accessToken;
    m_credentialScope = binding.credentialScope;
    m_masterKey = std::move(binding.masterKey);
    m_refreshable = binding.refreshable;
    m_refreshToken = binding.refreshable ? binding.refreshToken : std::nullopt;
    m_accessExpiresAt = binding.refreshable ? binding.accessExpiresAt : 0;
    m_refusalRefreshed = false;
    m_refusalRefreshedFor.reset();
}

void SyncEngine::setSyncUrl(QString baseUrl) {
    while (baseUrl.endsWith(u'/'))
        baseUrl.chop(1);
    m_syncUrl = std::move(baseUrl);
}

QCoro::Task<void> SyncEngine::restore(SyncBinding binding) {
    setBinding(std::move(binding));
    m_files.loadCursors();
    notify();
    const auto alive = lifetime();
    try {
        co_await cycle();
    } catch (const std::exception& e) {
        // The timers start all the same: a first cycle that failed is retried like any other.
        if (alive.expired()) co_return;
        log(QStringLiteral("sync cycle error: ") + QString::fromUtf8(e.what()));
        reportOffline();
    }
    if (alive.expired()) co_return;
    startTimer();
    notify();
}

void SyncEngine::bind(SyncBinding binding, bool switchedAccount) {
    setBinding(std::move(binding));
    setSignedOut(false);
    if (switchedAccount) {
        m_files.cursors() = {};
        m_pull->forgetAccount();
        m_view.rewalkFrom.reset();
        m_view.items.forget();
        m_view.echoes.clear();
        platform::guarded(m_files.saveCursors(), QStringLiteral("sync"));
        m_files.uploaded().clear();
        platform::guarded(m_files.saveUploaded(), QStringLiteral("sync"));
    }
    startTimer();
    notify();
    platform::guarded(initialSync(!switchedAccount), QStringLiteral("sync"));
}

void SyncEngine::disconnect() {
    // The key goes first: the socket reports its stop at once, and that report must find sync unbound, or
    // it would start the socket and a poll timer again.
    m_masterKey.reset();
    m_pollTimer.reset();
    if (m_socket) m_socket->stop();
    m_outbox->forgetProgress();
    clearFailureStreak();
    m_pushFailures = PushFailures::none;
    m_refreshable = false;
    m_refreshToken.reset();
    m_accessExpiresAt = 0;
    m_credentialScope.reset();
    // The token of an ended binding is never sent again (a deleted account's included), and a sign-out it
    // was paused for ends with it.
    m_accessToken.reset();
    m_pull->stop();
    // The next binding may be another account's.
    m_view.items.forget();
    m_view.echoes.clear();
    setSignedOut(false);
    notify();
}

QCoro::Task<void> SyncEngine::initialSync(bool requeueAll) {
    const auto alive = lifetime();
    try {
        co_await pullRemote();
        if (alive.expired()) co_return;
        // Every item, the pulled ones too, each at its own time: on the pulled writer, as 10,000 of them take
        // longer than a frame to queue.
        store::TesraDb* db = requeueAll ? store() : nullptr;
        if (db) {
            (void)co_await crypto::awaitBackground(m_writes.writer(*db).queueEveryItem());
            if (alive.expired()) co_return;
            co_await m_writes.finish();
            if (alive.expired()) co_return;
        }
        co_await flushPending();
        if (alive.expired()) co_return;
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        log(QStringLiteral("sync cycle error: ") + QString::fromUtf8(e.what()));
        reportOffline();
    }
    notify();
}

// ---- Cycle, timers, socket ----

QCoro::Task<void> SyncEngine::cycle() {
    if (!active()) co_return;
    m_refusalRefreshedFor.reset();
    const auto alive = lifetime();
    co_await maybeRefresh();
    if (alive.expired()) co_return;
    // Without a live token nothing is sent: the failed refresh reported offline and is tried again under the
    // back-off.
    if (awaitingToken()) co_return;
    if (!m_socket || !m_socket->running()) startTimer();
    co_await flushPending();
    if (alive.expired()) co_return;
    co_await pullRemote();
}

void SyncEngine::startCycle() {
    if (active()) platform::guarded(cycle(), QStringLiteral("sync"));
}

void SyncEngine::onPollTick() {
    if (!m_offlineSinceMs) {
        startCycle();
        return;
    }
    // The retry pulls once per step of the back-off; a poll in between would only ask the failing server again.
    if (!m_retryTimer || !m_retryTimer->isActive()) startPull();
}

void SyncEngine::startPull() {
    if (active()) m_pull->start();
}

void SyncEngine::startFlush() { m_outbox->start(); }

void SyncEngine::ensureSocket() {
    if (m_socket) return;
    m_socket = std::make_unique<SyncSocket>(
        m_ctx.timers, [this] { return m_syncUrl; }, [this] { return requestHeaders(); },
        [this] { m_pull->onNudge(m_socket->lastBurst()); }, [this](bool connected) { onSocketConnected(connected); });
    m_socket->setHoldSource([this] { return serverHold(); });
}

bool SyncEngine::awaitingToken() const {
    // Only a restored hosted binding lacks a token until its first refresh. An expired one is still sent: the
    // server, not this device's clock, decides whether it holds, so a clock far ahead of the auth service's
    // "expires_at" cannot hold every flush and pull back after a successful refresh.
    return m_refreshable && (!m_accessToken || m_accessToken->isEmpty());
}

void SyncEngine::startTimer() {
    if (!active()) return;
    // The socket waits for a token that works; the poll timer's cycles refresh it.
    if (!awaitingToken()) {
        ensureSocket();
        m_socket->start();
    }
    const auto interval = socketConnected() ? kPollConnected : kPollDisconnected;
    m_pollTimer = m_ctx.timers.repeating(interval, [this] { onPollTick(); });
}

void SyncEngine::onSocketConnected(bool connected) {
    m_pull->hearsNudges(connected);
    // The report that stop() makes during disconnect (or sign-out) must neither restart the socket nor arm
    // a poll timer.
    if (!active()) return;
    startTimer();
    if (connected) startPull();
}

bool SyncEngine::socketConnected() const { return m_socket && m_socket->connected(); }

bool SyncEngine::socketSettled() const { return !m_socket || m_socket->settled(); }

void SyncEngine::kick() {
    if (!m_masterKey || !store()) return;
    notify();
    startFlush();
}

QCoro::Task<void> SyncEngine::syncNow() {
    if (!m_masterKey) co_return;
    m_syncingNow = true;
    notify();
    const auto alive = lifetime();
    std::exception_ptr error;
    try {
        co_await cycle();
    } catch (...) {
        error = std::current_exception();
    }
    if (alive.expired()) co_return;
    m_syncingNow = false;
    notify();
    if (error) std::rethrow_exception(error);
}

// ---- Sign-in state ----

void SyncEngine::setSignedOut(bool on) {
    if (m_signedOut == on) return;
    m_signedOut = on;
    if (on) {
        // A dead token must not be sent again and again: everything that would send one stops.
        m_pollTimer.reset();
        m_retryTimer.reset();
        if (m_socket) m_socket->stop();
    }
    Q_EMIT signedOutChanged(on);
}

void SyncEngine::setEmailUnverified(bool on) {
    if (m_emailUnverified == on) return;
    m_emailUnverified = on;
    Q_EMIT emailUnverifiedChanged(on);
}

QCoro::Task<void> SyncEngine::maybeRefresh() {
    if (!m_refreshable || m_refreshing) co_return;
    if (m_ctx.clock.nowSecs() < m_accessExpiresAt - kRefreshMarginSecs) co_return;
    co_await refreshAccess();
}

QCoro::Task<void> SyncEngine::refreshAccess() {
    if (!m_refreshable || m_refreshing || !m_refreshToken || !m_ctx.refresher) co_return;
    m_refreshing = true;
    const auto alive = lifetime();
    try {
        const RefreshedSession session = co_await m_ctx.refresher->refresh(*m_refreshToken);
        if (alive.expired()) co_return;
        m_accessToken = session.accessToken;
        m_accessExpiresAt = session.expiresAt;
        if (!session.refreshToken.isEmpty() && session.refreshToken != m_refreshToken) {
            m_refreshToken = session.refreshToken;
            if (m_credentialScope) {
                try {
                    co_await m_ctx.refresher->storeRefreshToken(*m_credentialScope, session.refreshToken);
                } catch (const std::exception&) {
                    // The token in memory works for this run; the next start signs in again if need be.
                }
                if (alive.expired()) co_return;
            }
        }
    } catch (const SessionRevoked&) {
        if (alive.expired()) co_return;
        log(QStringLiteral("token refresh refused: session revoked, sign-in required"));
        m_refreshToken.reset();
        setSignedOut(true);
        reportOffline();
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        log(QStringLiteral("token refresh failed: ") + QString::fromUtf8(e.what()));
        reportOffline();
    }
    m_refreshing = false;
    Q_EMIT refreshEnded();
}

QCoro::Task<bool> SyncEngine::refreshAfterRefusal(std::optional<QString> refused) {
    if (!m_refreshable) co_return false;
    const auto alive = lifetime();
    // One refresh for all the requests refused meanwhile.
    if (m_refreshing) {
        co_await qCoro(this, &SyncEngine::refreshEnded);
        if (alive.expired()) co_return false;
        co_return maySend() && m_accessToken != refused;
    }
    if (m_accessToken != refused) co_return maySend();
    // A token that worked and then expired is refreshed whenever that happens, however soon after the last refresh.
    // A refresh that failed for want of a network is tried again in the next cycle (the back-off paces it); one
    // that gave a token the server refuses as well is not, until a request goes through.
    if (m_refusalRefreshed || m_refusalRefreshedFor == refused) co_return false;
    m_refusalRefreshedFor = refused;
    co_await refreshAccess();
    if (alive.expired()) co_return false;
    const bool renewed = m_accessToken != refused;
    m_refusalRefreshed = renewed;
    co_return maySend() && renewed;
}

// ---- Online state ----

void SyncEngine::reportOnline() {
    m_refusalRefreshed = false;
    if (m_pushFailures == PushFailures::suspected) m_pushFailures = PushFailures::itemsOwn;
    const bool failing = m_offlineSinceMs.has_value();
    clearFailureStreak();
    // What the outbox held back while the server failed goes now.
    if (failing) startFlush();
}

bool SyncEngine::judgePushFailures(bool othersWentThrough) {
    // A pull that fails as well: the server fails. Pushes going through beside the failed ones say it works; so does
    // a pull (or any request) that went through after a pass of failed pushes only: the pass after the pull would
    // otherwise start a new streak, whose retry's pull ended it again, every few seconds for as long as the item
    // stays queued.
    if (!m_pull->failingSinceMs()) {
        if (othersWentThrough || m_pushFailures == PushFailures::itemsOwn) return false;
        m_pushFailures = PushFailures::suspected;
    }
    reportOffline();
    return true;
}

void SyncEngine::reportOffline() {
    if (!m_masterKey || !m_syncUrl) return;
    if (!m_offlineSinceMs) m_offlineSinceMs = m_ctx.clock.steadyMs();
    if (!m_graceTimer || !m_graceTimer->isActive())
        m_graceTimer = m_ctx.timers.singleShot(kOfflineGrace, [this] { notify(); });
    if (m_signedOut || (m_retryTimer && m_retryTimer->isActive())) return;
    armRetry(m_retryBackoff);
}

void SyncEngine::armRetry(std::chrono::milliseconds wait) {
    m_retryTimer = m_ctx.timers.singleShot(std::max(wait, serverHold()), [this] {
        // A pause asked for after this retry was set ends later.
        if (const auto held = serverHold(); held.count() > 0) {
            armRetry(held);
            return;
        }
        m_retryBackoff = std::min(m_retryBackoff * 2, kRetryCap);
        startCycle();
    });
}

std::chrono::milliseconds SyncEngine::serverHold() const {
    if (!m_syncUrl) return std::chrono::milliseconds(0);
    return m_ctx.api.heldFor(joinUrl(*m_syncUrl, QStringLiteral("/")));
}

void SyncEngine::clearFailureStreak() {
    m_offlineSinceMs.reset();
    m_graceTimer.reset();
    m_retryTimer.reset();
    m_retryBackoff = kRetryDelay;
}

bool SyncEngine::offlineForReal() const {
    const auto since = [&](const std::optional<qint64>& start) {
        return start && m_ctx.clock.steadyMs() - *start >= kOfflineGrace.count();
    };
    return since(m_offlineSinceMs) || since(m_pull->failingSinceMs());
}

// ---- Requests ----

std::optional<QUrl> SyncEngine::apiUrl(const QString& path) const {
    if (!m_syncUrl || m_signedOut) return std::nullopt;
    return joinUrl(*m_syncUrl, path);
}

Headers SyncEngine::requestHeaders() const {
    Headers headers{{"Authorization", "Bearer " + m_accessToken.value_or(QString()).toUtf8()}};
    if (const auto device = m_ctx.host.syncDeviceId(); device && !device->isEmpty())
        headers.insert("X-Tesra-Device", device->toUtf8());
    if (const auto version = m_ctx.host.syncAppVersion(); version && !version->isEmpty())
        headers.insert("X-Tesra-App-Version", version->toUtf8());
    return headers;
}

// ---- Status ----

SyncState SyncEngine::state() const {
    store::TesraDb* db = store();
    if (!m_masterKey || !db) return SyncState::synced();
    if (const int pending = db->pendingCount(); pending > 0) return {SyncKind::pending, pending};
    if (const int rejected = db->rejectionCount(); rejected > 0) return {SyncKind::quotaFull, rejected};
    if (offlineForReal()) return SyncState::offline();
    return SyncState::synced();
}

TesraSync SyncEngine::itemState(const QString& uid) const {
    store::TesraDb* db = store();
    if (!m_masterKey || !db) return TesraSync::synced;
    switch (db->syncStateFor(uid)) {
    case store::SyncStateCode::pending:
        return TesraSync::syncing;
    case store::SyncStateCode::rejected:
        return TesraSync::blocked;
    case store::SyncStateCode::clean:
        break;
    }
    return TesraSync::synced;
}

bool SyncEngine::busy() const { return m_syncingNow || (m_pull->running() && cursors().lastPullAt == 0); }

std::optional<QDateTime> SyncEngine::lastSyncedAt() const {
    if (cursors().lastPullAt == 0) return std::nullopt;
    return QDateTime::fromSecsSinceEpoch(cursors().lastPullAt);
}

std::optional<AccountInfo> SyncEngine::accountInfo() const { return m_pull->accountInfo(); }

std::optional<double> SyncEngine::uploadFraction(const QString& uid) const {
    return m_outbox->sender().uploadFraction(uid);
}

std::optional<double> SyncEngine::uploadingFraction() const { return m_outbox->sender().uploadingFraction(); }

QList<BlockedItem> SyncEngine::blockedItems() const {
    QList<BlockedItem> blocked;
    store::TesraDb* db = store();
    if (!db) return blocked;
    for (const store::RejectionEntry& entry : db->allRejections(50)) {
        if (auto item = db->getByUid(entry.uid))
            blocked.append({.rejectedAt = entry.rejectedAt, .tesra = std::move(*item), .status = entry.status});
    }
    return blocked;
}

std::optional<SyncRejection> SyncEngine::rejection(const QString& uid) const {
    store::TesraDb* db = store();
    if (!db) return std::nullopt;
    const auto latest = db->rejectionFor(uid);
    if (!latest) return std::nullopt;
    return SyncRejection{.rejectedAt = latest->rejectedAt, .status = latest->status};
}

void SyncEngine::retry(const QString& uid) {
    store::TesraDb* db = store();
    if (!db) return;
    const auto latest = db->rejectionFor(uid);
    if (!latest) return;
    db->queueOpInTxn(uid, latest->op, m_ctx.clock.nowSecs());
    kick();
}

void SyncEngine::retryAllBlocked() {
    store::TesraDb* db = store();
    if (!db) return;
    const qint64 now = m_ctx.clock.nowSecs();
    sql::Transaction tx(db->connection());
    for (const store::RejectionEntry& entry : db->allRejections(500))
        db->queueOpInTxn(entry.uid, entry.op, now);
    tx.commit();
    kick();
}

} // namespace tesra::sync
