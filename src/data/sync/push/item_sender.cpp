/*
 * Sends an item or its deletion to the account and reports how that went. A push first seals and
 * uploads the blob file, then seals the payload and puts the envelope; a blob step that ends in an
 * outcome stops the push before the envelope. A reply holds either an outcome decided here or the
 * raw exchange, an answer or an error text, for the caller to judge. The coroutines hold a handle
 * on the engine's life and test it after a wait, before they use members again. Progress of
 * running uploads is kept per uid, and the host is told as it changes.
 */
#include "data/sync/push/item_sender.h"

#include "crypto/tesra_crypto.h"
#include "data/blobs/blob_folder.h"
#include "data/sync/api/api_client.h"
#include "data/sync/blobs/blob_upload.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_health.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/engine/sync_link.h"
#include "data/sync/jobs/sync_jobs.h"
#include "data/sync/push/item_envelope.h"
#include "util/time/clock.h"

#include <QFile>

#include <algorithm>

namespace tesra::sync {

using namespace std::chrono_literals;

namespace {

// Reads and seals a blob file off the event loop; none when the file cannot be read.
struct SealBlobJob {
    // The job owns its path, key and blob key, so the worker thread reads nothing of the sender,
    // which may be gone before the sealing ends.
    QString path;
    crypto::SecretBytes key;
    QString blobKey;
    std::optional<QByteArray> operator()() const {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray plain = file.readAll();
        // readAll reports a failure only through error(); without this test a file cut short by a
        // read error would be sealed and uploaded as if whole.
        if (file.error() != QFile::NoError) return std::nullopt;
        return crypto::TesraCrypto::sealBlobSync(key, blobKey, plain);
    }
};

// Has the same task type as renewedHeaders, so the callback can choose between them, and needs no
// sender to run.
QCoro::Task<std::optional<Headers>> noFreshHeaders() { co_return std::nullopt; }

// Carries an outcome and no exchange: nothing was learned from the account that could be judged.
Reply retryLater() { return Reply{.outcome = Outcome{.kind = OutboundKind::retry}}; }

} // namespace

QCoro::Task<Reply> ItemSender::known(Outcome outcome) { co_return Reply{.outcome = outcome}; }

// Returns none when the blob is up and the envelope may follow, an outcome when the push must end
// here. Other upload errors are thrown on to pushTesra, which turns them into an exchange error.
QCoro::Task<std::optional<Outcome>> ItemSender::uploadBlobFirst(models::Tesra item) {
    const QString key = *item.blobKey;
    const auto path = m_ctx.blobs.pathIfExists(item.blobKey);
    // The blob file is gone: blocked until the user retries (with the file back).
    if (!path) co_return Outcome{.kind = OutboundKind::rejected, .status = 0};
    // Taken before the first wait, because m_ctx itself is gone once the engine is.
    const auto alive = m_ctx.alive;
    SealBlobJob job{*path, *m_ctx.link.masterKey(), key};
    const std::optional<QByteArray> sealed = co_await offThread(std::move(job));
    if (alive.expired()) co_return Outcome{.kind = OutboundKind::retry};
    // Status 0 stands for a refusal made here, with no answer from the account behind it.
    if (!sealed) co_return Outcome{.kind = OutboundKind::rejected, .status = 0};
    // The master key may have gone while the file was being sealed; the upload then does not
    // start.
    if (!m_ctx.link.masterKey()) co_return Outcome{.kind = OutboundKind::retry};

    const QString uid = item.uid;
    setUploadProgress(uid, 0.0);
    BlobUpload upload = blobUpload(uid, key, *sealed);
    std::optional<Outcome> outcome;
    // Held back rather than left to fly, so that the progress entry is cleared below on every path
    // where the engine still lives.
    std::exception_ptr transport;
    try {
        co_await uploadBlobWire(m_ctx.api, m_ctx.timers, std::move(upload));
    } catch (const BlobRejected& e) {
        outcome = Outcome{.kind = OutboundKind::rejected, .status = e.status()};
    } catch (const BlobUploadFailed& e) {
        // Unlike a rejected blob, this failure is reported as a skip, with the status it came
        // with.
        outcome = Outcome{.kind = OutboundKind::skip, .status = e.status()};
    } catch (...) {
        transport = std::current_exception();
    }
    if (alive.expired()) co_return Outcome{.kind = OutboundKind::retry};
    setUploadProgress(uid, std::nullopt);
    if (transport) std::rethrow_exception(transport);
    if (outcome) co_return outcome;
    // Noted only after the whole upload went through, and saved before the envelope is sent.
    m_ctx.files.uploaded().add(key);
    co_await m_ctx.files.saveUploaded();
    co_return std::nullopt;
}

BlobUpload ItemSender::blobUpload(const QString& uid, const QString& key, const QByteArray& sealed) {
    // Built outside the coroutines: GCC 12 miscompiles lambdas that capture a coroutine's parameters.
    return BlobUpload{.blobKey = key,
                      .urlFor = [this](const QString& path) { return m_ctx.link.endpoint(path); },
                      .headers = m_ctx.link.requestHeaders(),
                      .sealed = sealed,
                      .onProgress = [this, uid](double fraction) { setUploadProgress(uid, fraction); },
                      // The upload may outlive the engine (its request finishes on the client, which stays).
                      .renewHeaders =
                          [this, alive = m_ctx.alive](Headers refused, bool carried) {
                              return alive.expired() ? noFreshHeaders() : renewedHeaders(std::move(refused), carried);
                          }};
}

QCoro::Task<std::optional<Headers>> ItemSender::renewedHeaders(Headers refused, bool carried) {
    // The upload goes out alone, so it can wait for the refresh itself and go on: a refusal judged at the end of
    // the pass would leave a photo for the next poll, and a multipart upload would start over from its first part.
    const QByteArray bearer = refused.value("Authorization");
    // The token is cut out of the headers that were refused, not read from the link, which may
    // hold a newer one by now: "Bearer abc" gives "abc". Without a bearer header no token is
    // passed on.
    const QByteArray prefix = QByteArrayLiteral("Bearer ");
    std::optional<QString> token;
    if (bearer.startsWith(prefix)) token = QString::fromUtf8(bearer.mid(prefix.size()));
    const auto alive = m_ctx.alive;
    const bool renewed = co_await m_ctx.health.refreshAfterRefusal(std::move(token), carried);
    if (alive.expired() || !renewed) co_return std::nullopt;
    // Built anew after the refresh, so the upload goes on with the link's current token.
    co_return m_ctx.link.requestHeaders();
}

QCoro::Task<Reply> ItemSender::pushTesra(models::Tesra item) {
    if (!m_ctx.link.masterKey()) co_return retryLater();
    const auto alive = m_ctx.alive;
    try {
        const std::optional<Outcome> blobOutcome = co_await uploadBlobFirst(item);
        if (alive.expired()) co_return retryLater();
        // The envelope is not sent after a failed blob step, so the account is not told of a blob
        // that did not arrive.
        if (blobOutcome) co_return Reply{.outcome = blobOutcome};
    } catch (const std::exception& e) {
        if (alive.expired()) co_return retryLater();
        co_return Reply{.exchange = Exchange{.error = QString::fromUtf8(e.what())}};
    }
    Reply reply = co_await putEnvelope(std::move(item));
    co_return reply;
}

QCoro::Task<Reply> ItemSender::putEnvelope(models::Tesra item) {
    const crypto::SecretBytes* key = m_ctx.link.masterKey();
    // Tested again although pushTesra did so, since the upload in between may have taken long
    // enough for the key to go. The pointer is not used after the next wait.
    if (!key) co_return retryLater();
    const auto alive = m_ctx.alive;
    try {
        const json::Object sealed = crypto::TesraCrypto::sealTesraPayloadSync(*key, item.uid, itemPayload(item));
        ApiRequest put = m_ctx.link.request("PUT", QStringLiteral("/tesra/") + pathSegment(item.uid), 20s)
                             .withJson(itemEnvelope(item, sealed));
        ApiResponse answer = co_await m_ctx.api.send(std::move(put));
        if (alive.expired()) co_return retryLater();
        // pushedAt is the stamp of the copy that was sent, which may be older than the stored item
        // if that was edited meanwhile.
        co_return Reply{.exchange = Exchange{.answer = std::move(answer)}, .pushedAt = item.updatedAt};
    } catch (const std::exception& e) {
        if (alive.expired()) co_return retryLater();
        co_return Reply{.exchange = Exchange{.error = QString::fromUtf8(e.what())}};
    }
}

QCoro::Task<Reply> ItemSender::deleteRemote(QString uid, qint64 queuedAt) {
    if (!m_ctx.link.masterKey()) co_return retryLater();
    const auto alive = m_ctx.alive;
    // deleted_at is when the delete was queued, not when it is sent: one queued at 1000 and sent
    // at 5000 still says 1000, so waiting offline does not make it look newer than edits made in
    // between.
    ApiRequest remove = m_ctx.link.request("DELETE", QStringLiteral("/tesra/") + pathSegment(uid), 10s,
                                           {{QStringLiteral("deleted_at"), QString::number(queuedAt)}});
    try {
        ApiResponse answer = co_await m_ctx.api.send(std::move(remove));
        if (alive.expired()) co_return retryLater();
        co_return Reply{.exchange = Exchange{.answer = std::move(answer)}};
    } catch (const std::exception& e) {
        if (alive.expired()) co_return retryLater();
        co_return Reply{.exchange = Exchange{.error = QString::fromUtf8(e.what())}};
    }
}

std::optional<double> ItemSender::uploadFraction(const QString& uid) const {
    const auto it = m_uploadProgress.constFind(uid);
    if (it == m_uploadProgress.constEnd()) return std::nullopt;
    return *it;
}

std::optional<double> ItemSender::uploadingFraction() const {
    if (m_uploadProgress.isEmpty()) return std::nullopt;
    // The upload furthest behind speaks for all: with 0.2 and 0.9 running this gives 0.2.
    return *std::min_element(m_uploadProgress.cbegin(), m_uploadProgress.cend());
}

void ItemSender::setUploadProgress(const QString& uid, std::optional<double> fraction) {
    if (!fraction) {
        // Removing an entry skips the time limit below, so the end of an upload is told at once; a
        // uid with no entry causes no notice.
        if (m_uploadProgress.remove(uid)) m_ctx.host.syncChanged(false);
        return;
    }
    m_uploadProgress.insert(uid, *fraction);
    const qint64 now = m_ctx.clock.nowMs();
    // The fraction is stored either way and only the notice is held back, with one limit shared by
    // all uploads: after a notice at 1000 ms, progress at 1060 is silent and progress at 1100 is
    // told.
    if (now - m_lastProgressNoticeMs < 100) return;
    m_lastProgressNoticeMs = now;
    m_ctx.host.syncChanged(false);
}

} // namespace tesra::sync
