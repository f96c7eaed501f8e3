#pragma once

#include "crypto/secret_bytes.h"
#include "data/store/index_text.h"
#include "data/store/sync_records.h"
#include "data/sync/account_info.h"
#include "data/sync/api/api_request.h"
#include "data/sync/api/api_response.h"
#include "data/sync/engine/account_view.h"
#include "data/sync/engine/pulled_writes.h"
#include "data/sync/engine/sync_binding.h"
#include "data/sync/engine/sync_cursors.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_health.h"
#include "data/sync/pull/pull_reach.h"
#include "data/sync/push/outbox.h"
#include "data/sync/sync_address.h"
#include "data/sync/sync_status.h"
#include "models/ai_record.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace tesra {
class Clock;
class TimerSource;
class TimerHandle;
} // namespace tesra

namespace tesra::platform {
class AppLog;
}

namespace tesra::blobs {
class BlobFolder;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::sync {

class AiExchange;
class ApiClient;
class ItemPull;
class SyncHost;
class SyncSocket;

// Everything the engine is built from. All of it must outlive the engine.
struct SyncContext {
    QString dataDir; // cursor.txt and uploaded.json live here
    Clock& clock;
    TimerSource& timers;
    ApiClient& api;
    const blobs::BlobFolder& blobs;
    platform::AppLog& log;
    SyncHost& host;
    SessionRefresher* refresher = nullptr; // none: tokens are not refreshed
};

// Keeps the local store in step with the account API once the desktop is bound. The engine runs the cycle (the
// poll timer, the sync socket's nudges, the retry back-off while the server cannot be reached, the online state and
// the token refresh) and composes the parts that do the work: the outbox (Outbox, in push/), the pull (ItemPull, in
// pull/) and the AI-record exchange (AiExchange, in ai/). The parts read the binding and report how the server
// answered through two small interfaces (SyncLink, SyncHealth), so one failure streak and one refresh serve them
// all. Everything runs on the UI event loop; the heavy work (opening envelopes, deriving index texts, sealing blobs)
// runs as background jobs, and pulled pages are written by a worker of their own (PulledWriter).
//
// The only ways in are the three binding entries: restore() at start-up, bind() for a new binding and
// disconnect(). A revoked sign-in stops all traffic (socket, polls, retries, flushes) until the next
// bind(); the binding, cursors and outbox stay.
class SyncEngine : public QObject, public SyncAddress {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryDelay{3'000};
    static constexpr std::chrono::milliseconds kRetryCap{30'000};
    static constexpr std::chrono::milliseconds kOfflineGrace = sync::kOfflineGrace;
    static constexpr std::chrono::milliseconds kPollDisconnected{8'000};
    static constexpr std::chrono::milliseconds kPollConnected{45'000};
    static constexpr qint64 kRefreshMarginSecs = 120;
    static constexpr qint64 kPullOverlapSecs = kOverlapSecs;
    static constexpr qint64 kClockSkewSecs = PullReach::kClockSkewSecs;
    static constexpr int kMaxInFlight = Outbox::kMaxInFlight;

    explicit SyncEngine(SyncContext context, QObject* parent = nullptr);
    ~SyncEngine() override;

    // ---- Binding entries ----
    // A binding whose master key is not 32 bytes long throws std::invalid_argument and changes nothing.
    // A saved binding at start-up: takes the binding and loads the cursors at once, then runs one cycle
    // (refreshing a hosted token first) and starts the timers; completes after that cycle. A refresh that
    // fails for want of a network leaves the binding in place, refreshed again under the back-off.
    [[nodiscard]] QCoro::Task<void> restore(SyncBinding binding);
    // The base URL of a saved binding that could not be restored, for the screens; binds nothing.
    void setSyncUrl(QString baseUrl);
    // A new sign-in or connect. `switchedAccount`: the binding replaced another account, so the cursors,
    // the unfinished walk and the uploaded-blob set start over, and local items are not queued again.
    void bind(SyncBinding binding, bool switchedAccount);
    // Stops the timers and the socket, forgets the key and the token and ends a sign-out pause; the base URL
    // stays for the screens.
    void disconnect();

    // ---- What the repository reads ----
    [[nodiscard]] bool syncEnabled() const { return m_masterKey.has_value(); }
    [[nodiscard]] const crypto::SecretBytes* masterKey() const { return m_masterKey ? &*m_masterKey : nullptr; }
    [[nodiscard]] std::optional<QString> syncUrl() const override { return m_syncUrl; }
    [[nodiscard]] const std::optional<QString>& accessToken() const { return m_accessToken; }
    [[nodiscard]] const std::optional<QString>& credentialScope() const { return m_credentialScope; }
    [[nodiscard]] bool isRefreshable() const { return m_refreshable; }
    [[nodiscard]] bool signedOut() const { return m_signedOut; }
    [[nodiscard]] bool emailUnverified() const { return m_emailUnverified; }
    // The base URL followed by `path`; none without a base URL and while signed out (nothing may be sent).
    [[nodiscard]] std::optional<QUrl> apiUrl(const QString& path) const override;
    // "Authorization", and "X-Tesra-Device" and "X-Tesra-App-Version" when known.
    [[nodiscard]] Headers requestHeaders() const;
    [[nodiscard]] const SyncCursors& cursors() const { return m_files.cursors(); }
    // No flush and no pull runs.
    [[nodiscard]] bool idle() const;

    // ---- Status for the screens ----
    [[nodiscard]] SyncState state() const;
    [[nodiscard]] TesraSync itemState(const QString& uid) const;
    [[nodiscard]] bool busy() const;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const;
    [[nodiscard]] std::optional<AccountInfo> accountInfo() const;
    [[nodiscard]] std::optional<double> uploadFraction(const QString& uid) const;
    [[nodiscard]] std::optional<double> uploadingFraction() const;
    [[nodiscard]] QList<BlockedItem> blockedItems() const;
    [[nodiscard]] std::optional<SyncRejection> rejection(const QString& uid) const;
    [[nodiscard]] bool socketConnected() const;
    // The socket has nothing under way on the wire (see SyncSocket::settled).
    [[nodiscard]] bool socketSettled() const;

    // ---- Actions ----
    // The user's sync: one whole cycle; its errors go to the caller.
    [[nodiscard]] QCoro::Task<void> syncNow();
    // After a local change that queued work: notify and flush without waiting.
    void kick();
    // A hosted token with less than kRefreshMarginSecs left is refreshed first (the account actions ask
    // before their requests).
    [[nodiscard]] QCoro::Task<void> maybeRefresh();
    // Refreshes a hosted token now, whatever its age; nothing without a refresh token or while one runs.
    // Never throws: a refusal signs out, other failures go to the log and the offline state.
    [[nodiscard]] QCoro::Task<void> refreshAccess();
    // After a request sent with `refused` (the access token it carried) was answered 401 other than for a revoked
    // session: the server, not this device's clock, says the token expired. Waits for a refresh already running,
    // else refreshes once per refused token (a token fresh from such a refresh that is refused before any request
    // carrying it went through is not refreshed again); a refused refresh signs out. Whether the request is worth
    // sending again: a token other than `refused` is held now.
    [[nodiscard]] QCoro::Task<bool> refreshAfterRefusal(std::optional<QString> refused);
    // After signing out everywhere: the held refresh token is dead, so none is tried again.
    void dropRefreshToken() { m_refreshToken.reset(); }
    void retry(const QString& uid);
    void retryAllBlocked();

    // ---- Uploaded blobs ----
    [[nodiscard]] const QSet<QString>& uploadedBlobs() const { return m_files.uploaded().keys(); }
    void loadUploaded() { m_files.uploaded().load(); }
    // A blob replaced or restored locally must be uploaded again.
    void forgetUploaded(const QString& key);

    // ---- Steps, public for the tests that drive them one by one ----
    [[nodiscard]] QCoro::Task<void> cycle();
    [[nodiscard]] QCoro::Task<void> flushPending();
    [[nodiscard]] QCoro::Task<void> pullRemote();

Q_SIGNALS:
    void emailUnverifiedChanged(bool unverified);
    void signedOutChanged(bool signedOut);
    // A token refresh ended, whatever its outcome.
    void refreshEnded();

private:
    // What the parts read of the engine and report to it.
    class Link;

    // Binding and timers.
    void setBinding(SyncBinding binding);
    void startTimer();
    void ensureSocket();
    void onSocketConnected(bool connected);
    void startCycle();
    // While the server fails, a poll leaves the outbox and the pull to the retries (it pulls only when none is due).
    void onPollTick();
    void startPull();
    // Not while the server fails: the outbox then sends at the retries only (see Outbox::flush).
    void startFlush();
    [[nodiscard]] bool active() const { return m_masterKey && !m_signedOut; }
    // A restored hosted binding whose session was not refreshed yet: there is no token to send.
    [[nodiscard]] bool awaitingToken() const;
    // Bound, not signed out, and holding a token that works: flushes and pulls may send.
    [[nodiscard]] bool maySend() const { return active() && !awaitingToken(); }
    void setSignedOut(bool on);
    void setEmailUnverified(bool on);
    [[nodiscard]] QCoro::Task<void> initialSync(bool requeueAll);
    void notify(bool itemsChanged = false);
    void log(const QString& line);

    // Online state.
    void reportOnline();
    void reportOffline();
    // See SyncHealth::pushesFailed.
    bool judgePushFailures(bool othersWentThrough);
    // The next retry, after `wait` and never before the end of a pause the server asked for.
    void armRetry(std::chrono::milliseconds wait);
    // How much longer the server asked to be left alone (a "Retry-After"); zero when it did not.
    [[nodiscard]] std::chrono::milliseconds serverHold() const;
    void clearFailureStreak();
    [[nodiscard]] bool offlineForReal() const;

    [[nodiscard]] store::TesraDb* store() const;
    [[nodiscard]] std::weak_ptr<char> lifetime() const { return m_alive; }

    SyncContext m_ctx;
    SyncFiles m_files;

    std::optional<QString> m_syncUrl;
    std::optional<QString> m_accessToken;
    std::optional<crypto::SecretBytes> m_masterKey;
    std::optional<QString> m_credentialScope;
    bool m_refreshable = false;
    std::optional<QString> m_refreshToken;
    qint64 m_accessExpiresAt = 0;
    bool m_refreshing = false;
    // A 401 was answered with a refresh since the last request that went through: another 401 refreshes no more.
    bool m_refusalRefreshed = false;
    // The token whose refusal was last answered with a refresh in this cycle (the first sync after a binding counts
    // as one): a refusal of it again is not, as the refresh failed.
    std::optional<QString> m_refusalRefreshedFor;

    std::unique_ptr<TimerHandle> m_pollTimer;
    std::unique_ptr<TimerHandle> m_graceTimer;
    std::unique_ptr<TimerHandle> m_retryTimer;
    std::chrono::milliseconds m_retryBackoff = kRetryDelay;
    std::optional<qint64> m_offlineSinceMs; // on the steady clock
    // What the outbox's failed pushes told of the server: `suspected`, failing, after a pass in which nothing went
    // through; `itemsOwn` once a request elsewhere went through since, so that the failures are those items' own
    // (an item the server fails on every time must not start a failure streak at every pass). Back to `none` when
    // the server fails elsewhere.
    enum class PushFailures { none, suspected, itemsOwn };
    PushFailures m_pushFailures = PushFailures::none;
    std::unique_ptr<SyncSocket> m_socket;
    bool m_syncingNow = false;
    bool m_emailUnverified = false;
    bool m_signedOut = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>();

    // Shared by the parts.
    AccountView m_view;
    PulledWrites m_writes;
    PullReach m_reach;
    std::unique_ptr<Link> m_link;
    std::unique_ptr<AiExchange> m_ai;
    std::unique_ptr<Outbox> m_outbox;
    std::unique_ptr<ItemPull> m_pull;
};

} // namespace tesra::sync
