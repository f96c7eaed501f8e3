#pragma once

#include "crypto/secret_bytes.h"
#include "data/store/index_text.h"
#include "data/store/sync_records.h"
#include "data/sync/account_info.h"
#include "data/sync/api/api_request.h"
#include "data/sync/api/api_response.h"
#include "data/sync/engine/account_items.h"
#include "data/sync/engine/own_echoes.h"
#include "data/sync/engine/sync_binding.h"
#include "data/sync/engine/sync_cursors.h"
#include "data/sync/engine/uploaded_blobs.h"
#include "data/sync/jobs/serial_file_writer.h"
#include "data/sync/pull/clock_lag.h"
#include "data/sync/pull/pull_walk.h"
#include "data/sync/sync_status.h"
#include "models/ai_record.h"
#include "models/tesra.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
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

class ApiClient;
class PulledWriter;
struct BlobUpload;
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

// Keeps the local store in step with the account API once the desktop is bound: pushes the outbox (items
// with their blobs, deletions, AI records), pulls items, tombstones and AI records page by page under
// cursors, listens on the sync socket for nudges, and runs on a poll timer with a retry back-off while the
// server cannot be reached. Everything runs on the UI event loop; the heavy work (opening envelopes,
// deriving index texts, sealing blobs) runs as background jobs, and pulled pages are written by a worker of
// their own (PulledWriter).
//
// The only ways in are the three binding entries: restore() at start-up, bind() for a new binding and
// disconnect(). A revoked sign-in stops all traffic (socket, polls, retries, flushes) until the next
// bind(); the binding, cursors and outbox stay.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRetryDelay{3'000};
    static constexpr std::chrono::milliseconds kRetryCap{30'000};
    static constexpr std::chrono::milliseconds kOfflineGrace{15'000};
    static constexpr std::chrono::milliseconds kPollDisconnected{8'000};
    static constexpr std::chrono::milliseconds kPollConnected{45'000};
    static constexpr qint64 kRefreshMarginSecs = 120;
    // Cursors are device times: a push can reach the server after another device's cursor passed its time.
    // Every pull starts this far behind its cursors (and as far again as other devices' clocks were found behind,
    // see ClockLag), and a full walk runs once a day.
    static constexpr qint64 kPullOverlapSecs = 600;
    static constexpr qint64 kFullWalkEverySecs = 86'400;
    // A nudged pull that brings nothing but this device's own changes back walks again from ClockLag::kMaxSecs
    // further back, and when that brings nothing either, the whole account, at most once in kDeepWalkGapSecs.
    static constexpr qint64 kDeepWalkGapSecs = 15 * 60;
    // The account nudges as it makes a change, and the socket pokes a moment after the last nudge it heard; a pass
    // that ran meanwhile (a poll's) may have brought that change already. A nudge heard while a pass ran, or within
    // this long after one ended, that brought something from elsewhere may as well have been for that.
    static constexpr std::chrono::milliseconds kNudgeLatency{1'000};
    // When the account counts items no walk brought (see AccountItems), the pull walks further back, and then the
    // whole account, at most once in kCountedWalkGapSecs. Each walk of the whole account that leaves the count
    // unexplained (it found nothing that the walks from the cursors had missed) sets the next one further off: a
    // count that is wrong, wanders or counts deleted items costs a walk of the whole account at most every few
    // hours.
    static constexpr qint64 kCountedWalkGapSecs = 30;
    static constexpr qint64 kCountedWalkBackoffSecs[] = {kCountedWalkGapSecs, 10 * 60, 3'600, 4 * 3'600};
    // How far ahead of this device's clock another device's may run and still move a cursor.
    static constexpr qint64 kClockSkewSecs = 300;
    static constexpr int kBatch = 100;
    static constexpr int kSkipCap = 10;
    // Outbox requests of different items out at once at most (Qt's connections to one host). Each round trip
    // costs more than a millisecond even over loopback, so 10,000 queued items sent one after the other take
    // longer than the quarter of an hour the user waits for them. The window opens one step per item sent and
    // closes to one at any other answer, so a failing server still sees one request at a time.
    static constexpr int kMaxInFlight = 6;
    // How long an outbox outcome may wait to be written with those that follow it.
    static constexpr std::chrono::milliseconds kSettleDelay{50};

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
    [[nodiscard]] const std::optional<QString>& syncUrl() const { return m_syncUrl; }
    [[nodiscard]] const std::optional<QString>& accessToken() const { return m_accessToken; }
    [[nodiscard]] const std::optional<QString>& credentialScope() const { return m_credentialScope; }
    [[nodiscard]] bool isRefreshable() const { return m_refreshable; }
    [[nodiscard]] bool signedOut() const { return m_signedOut; }
    [[nodiscard]] bool emailUnverified() const { return m_emailUnverified; }
    // The base URL followed by `path`; none without a base URL and while signed out (nothing may be sent).
    [[nodiscard]] std::optional<QUrl> apiUrl(const QString& path) const;
    // "Authorization", and "X-Tesra-Device" and "X-Tesra-App-Version" when known.
    [[nodiscard]] Headers requestHeaders() const;
    [[nodiscard]] const SyncCursors& cursors() const { return m_cursors; }
    // No flush and no pull runs.
    [[nodiscard]] bool idle() const { return !m_flushing && !m_pulling; }

    // ---- Status for the screens ----
    [[nodiscard]] SyncState state() const;
    [[nodiscard]] TesraSync itemState(const QString& uid) const;
    [[nodiscard]] bool busy() const;
    [[nodiscard]] std::optional<QDateTime> lastSyncedAt() const;
    [[nodiscard]] std::optional<AccountInfo> accountInfo() const { return m_accountInfo; }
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
    [[nodiscard]] const QSet<QString>& uploadedBlobs() const { return m_uploaded.keys(); }
    void loadUploaded() { m_uploaded.load(); }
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
    enum class OutboundKind { sent, retry, skip, rejected };
    struct Outcome {
        OutboundKind kind = OutboundKind::sent;
        int status = 0;
    };
    // What came back for one outbox request: the answer, or the text of the transport error.
    struct Exchange {
        std::optional<ApiResponse> answer;
        QString error;
    };
    // An outbox request's result: the outcome when it is known without judging an answer (nothing to send,
    // no key, a blob pushed first), else the exchange; for an item pushed, the time its envelope carried.
    struct Reply {
        std::optional<Outcome> outcome;
        Exchange exchange;
        std::optional<qint64> pushedAt;
    };
    // An outcome judged and not yet written to the queue, with the time it was judged at.
    struct Judged {
        store::PendingOp op;
        Outcome outcome;
        qint64 at = 0;
    };
    // A queued operation whose request is out and whose outcome is not judged yet.
    struct Sending {
        store::PendingOp op;
        QCoro::Task<Reply> reply;
        bool alone = false; // a push that uploads its blob first: nothing else goes out beside it
    };
    struct PullPass {
        bool changed = false;
        // Something came that explains a nudge: an item or a deletion from elsewhere, or one of this device's own
        // changes shown back.
        bool news = false;
        int written = 0;
        int received = 0;
        int unopened = 0;
        int unsafeKeys = 0;
        // A walk paused over a run of pages that brought nothing (PullWalk::paused): the pass goes on without it, and
        // a later one resumes it.
        bool walkPaused = false;
        // The pages being absorbed belong to a walk of the whole account.
        bool wholeWalk = false;
        // That walk wrote items stamped before where the walks from the cursors start: items they had missed.
        bool foundBehind = false;
        // Of those, how far behind the walks' reach the newest was stamped (the lag of the clock it came from).
        std::optional<qint64> farBehindSecs;
    };

    // Binding and timers.
    void setBinding(SyncBinding binding);
    void startTimer();
    void ensureSocket();
    void onSocketConnected(bool connected);
    void startCycle();
    // While the server fails, a poll leaves the outbox and the pull to the retries (it pulls only when none is due).
    void onPollTick();
    void startPull();
    // Not while the server fails: the outbox then sends at the retries only (see flushPending).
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
    // Write the cursors, or the uploaded set, as they are now: off the event loop, landing in the order begun.
    [[nodiscard]] QCoro::Task<void> saveCursors();
    [[nodiscard]] QCoro::Task<void> saveUploaded();

    // Online state.
    void reportOnline();
    void reportOffline();
    // The next retry, after `wait` and never before the end of a pause the server asked for.
    void armRetry(std::chrono::milliseconds wait);
    // How much longer the server asked to be left alone (a "Retry-After"); zero when it did not.
    [[nodiscard]] std::chrono::milliseconds serverHold() const;
    void clearFailureStreak();
    [[nodiscard]] bool offlineForReal() const;

    // Outbox (sync_engine_push.cpp).
    // Sends `op`'s request; none when it must wait until nothing else is out.
    [[nodiscard]] std::optional<Sending> send(const store::PendingOp& op, bool nothingOut);
    // A reply whose outcome is known without a request.
    [[nodiscard]] static QCoro::Task<Reply> known(Outcome outcome);
    [[nodiscard]] Outcome judge(const store::PendingOp& op, const Reply& reply);
    // What a change that went through tells of the account's items (AccountItems, OwnEchoes); a delete the account
    // did not carry out, as it holds a newer version of the item, has the next walk reach back to bring that here.
    void noteSent(const store::PendingOp& op, const Reply& reply);
    // Writes the outcomes judged so far to the queue and the rejections, in one transaction. Throws when the
    // write fails; the outcomes then wait for the next try.
    void settleJudged();
    [[nodiscard]] QCoro::Task<Reply> pushTesra(models::Tesra item);
    [[nodiscard]] QCoro::Task<std::optional<Outcome>> uploadBlobFirst(models::Tesra item);
    [[nodiscard]] BlobUpload blobUpload(const QString& uid, const QString& key, const QByteArray& sealed);
    // The headers to go on with after an upload request carrying `refused` was answered 401 other than for a
    // revoked session: the token refreshed (once, as for any refused request); none when no fresh one came.
    // `carried`: the upload's earlier requests went through with them.
    [[nodiscard]] QCoro::Task<std::optional<Headers>> renewedHeaders(Headers refused, bool carried);
    [[nodiscard]] QCoro::Task<Reply> putEnvelope(models::Tesra item);
    // A 401 other than for a revoked session ends the pass and refreshes the token; none for any other answer.
    [[nodiscard]] std::optional<Outcome> unauthorized(const ApiResponse& answer);
    [[nodiscard]] Outcome judgePut(const Exchange& exchange);
    [[nodiscard]] QCoro::Task<Reply> deleteRemote(QString uid, qint64 queuedAt);
    [[nodiscard]] Outcome judgeDelete(const Exchange& exchange);
    void setUploadProgress(const QString& uid, std::optional<double> fraction);

    // Pull (sync_engine_pull.cpp).
    // Walks the items changed since `since` (resuming the unfinished walk from there); whether it ended. A walk
    // from 0 is one of the whole account, which tells AccountItems exactly what the account holds.
    [[nodiscard]] QCoro::Task<bool> walkItems(PullPass& pass, qint64 since);
    // Looks further back than the walk from the cursors reached: from ClockLag::kMaxSecs further, then the whole
    // account when that found nothing (for a nudge nothing explained) or `counted` items are still missing, at most
    // once in the gap of each. Whether the walks ended; `wholeAccount` is set when the whole account was walked.
    [[nodiscard]] QCoro::Task<bool> walkFurther(PullPass& pass, std::optional<qint64> counted, bool& wholeAccount);
    // The socket's poke: a pull, now or once the running one ends.
    void onNudge();
    // Writes the page's items that win over this device's copies, off the event loop; whether it wrote any.
    [[nodiscard]] QCoro::Task<bool> absorbPage(QList<std::optional<models::Tesra>> items,
                                               QHash<QString, store::IndexText> texts, PullPass& pass);
    // The writer of pulled pages and of the queueing after a sign-in, for `db`.
    [[nodiscard]] PulledWriter& pulledWriter(store::TesraDb& db);
    // Ends the pulled writer's run of writes (its merges narrowed, its connection closed), off the event loop.
    [[nodiscard]] QCoro::Task<void> finishPulledWrites();
    [[nodiscard]] QCoro::Task<bool> pullTombstones(qint64 since, PullPass& pass);
    // The account summary; the number of items the account counts (kept and history), none when not fetched.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> fetchAccount();
    // A pass that did not complete: offline, and shown so once the grace has passed, however the pushes fare.
    void pullFailed();
    [[nodiscard]] bool fullWalkDue() const;
    // Where the walks from `cursor` reach back to before the clock lag: kPullOverlapSecs behind it, or behind the
    // ceiling when it lies past that.
    [[nodiscard]] qint64 reach(qint64 cursor) const;
    // Where a walk from `cursor` starts: 0 for a full walk, else its reach less the clock lag found.
    [[nodiscard]] qint64 overlapped(qint64 cursor, bool fullWalk) const;
    // The latest time a cursor may move to: now plus kClockSkewSecs.
    [[nodiscard]] qint64 cursorCeiling() const;
    // After a pass: whether the account counts items no walk brought here, so that another pass, at once, looks for
    // them. `looked`: the pass walked the whole account looking for them; `whole`: it walked the whole account;
    // `found`: that walk brought items the others had missed.
    [[nodiscard]] bool checkCount(qint64 accountCount, bool looked, bool whole, bool found);
    // How long after the last walk of the whole account the count may ask for the next.
    [[nodiscard]] qint64 countedWalkGap() const;
    // After a pass whose walk paused: the next pass resumes it once the pace has passed, each pause waiting longer.
    void pacePausedWalk(bool paused);

    // AI records (sync_engine_ai.cpp).
    [[nodiscard]] QCoro::Task<bool> pullAiRecords(bool fullWalk);
    [[nodiscard]] bool applyPendingAiRecords(store::TesraDb& db);
    [[nodiscard]] bool applyAiRecord(store::TesraDb& db, const models::AiRecord& record);
    [[nodiscard]] QCoro::Task<void> pushAiRecords();
    // The one-time seeding of AI records, off the event loop.
    [[nodiscard]] QCoro::Task<void> convergeAiRecords();

    [[nodiscard]] store::TesraDb* store() const;
    [[nodiscard]] ApiRequest request(QByteArray method, const QString& path, std::chrono::milliseconds deadline,
                                     const QueryItems& query = {}) const;
    [[nodiscard]] std::weak_ptr<char> lifetime() const { return m_alive; }

    SyncContext m_ctx;
    SerialFileWriter m_files;
    CursorFile m_cursorFile;
    SyncCursors m_cursors;
    UploadedBlobs m_uploaded;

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
    // A push of the running flush pass was answered 401 other than for a revoked session.
    bool m_pushUnauthorized = false;

    std::unique_ptr<TimerHandle> m_pollTimer;
    std::unique_ptr<TimerHandle> m_graceTimer;
    std::unique_ptr<TimerHandle> m_retryTimer;
    std::chrono::milliseconds m_retryBackoff = kRetryDelay;
    std::optional<qint64> m_offlineSinceMs;
    // Since when pull passes fail without one completing: pushes that go through end the failure streak, and the
    // screens must not say all is synced while nothing comes in.
    std::optional<qint64> m_pullFailingSinceMs;
    std::unique_ptr<TimerHandle> m_pullGraceTimer;
    std::unique_ptr<SyncSocket> m_socket;
    // Waited for when the engine goes: a page under way is written whole.
    std::unique_ptr<PulledWriter> m_pulledWriter;

    // Outcomes of the running flush pass not yet written: written when the pass ends, and meanwhile at most
    // kSettleDelay after the first of them was judged.
    QList<Judged> m_judged;
    QTimer m_settleTimer;
    bool m_flushing = false;
    bool m_flushAgain = false;
    bool m_pulling = false;
    bool m_syncingNow = false;
    std::optional<PullWalk> m_walk;
    bool m_nudged = false;    // the next pass answers a nudge
    bool m_pullAgain = false; // a nudge came while a pass ran
    // When the last pass that brought something from elsewhere ended (see kNudgeLatency); a nudge takes it.
    std::optional<qint64> m_newsEndedAtMs;
    // The account's count of its items when a pass found it counting some that no walk brought: the next pass
    // looks for them when its walk from the cursors did not bring them either.
    std::optional<qint64> m_counted;
    std::unique_ptr<TimerHandle> m_countedTimer; // the next look, once kCountedWalkGapSecs passed
    // Until when the count looks for nothing (the next walk of the whole account is not due), and the count it looks
    // for then.
    qint64 m_countedLookAt = 0;
    std::optional<qint64> m_deferredCount;
    // Walks of the whole account in a row that left the count unexplained (see kCountedWalkBackoffSecs).
    int m_countedWalkStep = 0;
    // The pass that resumes a paused walk, and how long the next pause waits.
    std::unique_ptr<TimerHandle> m_pausedTimer;
    std::chrono::milliseconds m_pausedPace = kRetryDelay;
    // A delete the account did not carry out: the next walk reaches back to this time.
    std::optional<qint64> m_rewalkFrom;
    bool m_aiPushed = false; // an AI record of this device's went out since the last pass began
    qint64 m_lastDeepWalkAt = 0;
    qint64 m_lastCountedWalkAt = 0;
    ClockLag m_lag;
    AccountItems m_accountItems;
    OwnEchoes m_echoes;

    QHash<QString, double> m_uploadProgress;
    qint64 m_lastProgressNoticeMs = 0;
    std::optional<AccountInfo> m_accountInfo;
    bool m_emailUnverified = false;
    bool m_signedOut = false;
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace tesra::sync
