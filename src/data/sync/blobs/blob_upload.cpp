/*
 * Uploads one sealed blob, either whole or cut into parts between a start and a complete request.
 * Those requests go through sendRenewing, which replaces expired headers in the shared BlobUpload,
 * so later requests pick up the new ones. Below it, sendOnce gives parts alone repeated attempts.
 * check() turns each final status into success or an exception, and a multipart upload that fails
 * once the server has named it is aborted before the error travels on.
 */
#include "data/sync/blobs/blob_upload.h"

#include "data/sync/api/api_client.h"
#include "util/time/timer_source.h"

#include <algorithm>
#include <exception>

namespace tesra::sync {

namespace {

using namespace std::chrono_literals;

constexpr auto kControlTimeout = 10s;
constexpr int kPartAttempts = 3;

// 200 passes; 400, 402, 404 and 413 are final; anything else may pass another time.
void check(int status) {
    // Other 2xx statuses are not success here: a 204 ends as BlobUploadFailed.
    if (status == 200) return;
    if (status == 400 || status == 402 || status == 404 || status == 413) throw BlobRejected(status);
    throw BlobUploadFailed(status);
}

// Three tries at most, with waits of 1 s and 2 s between them. An answer below 500 returns at
// once, a 401 included, so the caller can renew the token. After the third try the last outcome
// counts: a 503 is returned as an answer, an exception is rethrown.
QCoro::Task<ApiResponse> sendPartWithRetry(ApiClient& api, TimerSource& timers, ApiRequest request) {
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        std::optional<ApiResponse> answer;
        // send() consumes its request, so each attempt needs its own copy.
        ApiRequest copy = request;
        try {
            answer = co_await api.send(std::move(copy));
        } catch (...) {
            // Kept for later because a coroutine cannot co_await inside a catch handler, and the
            // wait comes below.
            failure = std::current_exception();
        }
        if (answer && answer->status < 500) co_return std::move(*answer);
        if (attempt == kPartAttempts) {
            if (failure) std::rethrow_exception(failure);
            co_return std::move(*answer);
        }
        co_await timers.sleep(attempt == 1 ? 1s : 2s);
    }
}

// The token ended before this device expected; a revoked session is not renewed here.
bool tokenExpired(const ApiResponse& answer) {
    return answer.status == 401 && !answer.hasErrorCode(QStringLiteral("session_revoked"));
}

QCoro::Task<ApiResponse> sendOnce(ApiClient& api, TimerSource& timers, ApiRequest request, bool isPart) {
    if (isPart) co_return co_await sendPartWithRetry(api, timers, std::move(request));
    co_return co_await api.send(std::move(request));
}

// Sends one request of the upload. When the server finds the token expired, the upload's headers are renewed
// for this request and every later one, and the request goes once more: a large upload carries on where it
// stood rather than starting over in a later pass.
QCoro::Task<ApiResponse> sendRenewing(ApiClient& api, TimerSource& timers, BlobUpload& upload, ApiRequest request,
                                      bool isPart) {
    // Passes a copy, since the request may have to go a second time.
    ApiResponse answer = co_await sendOnce(api, timers, request, isPart);
    // Any status but 401 counts as the token having been accepted, even a 500.
    if (answer.status != 401) upload.headersCarried = true;
    if (!tokenExpired(answer) || !upload.renewHeaders) co_return answer;
    // The flag tells the two cases apart: false when the first request with these headers is
    // refused, true when, say, part 5 is refused after four parts went through.
    std::optional<Headers> fresh = co_await upload.renewHeaders(upload.headers, upload.headersCarried);
    // The caller's check() then turns this 401 into BlobUploadFailed.
    if (!fresh) co_return answer;
    upload.headers = std::move(*fresh);
    // Nothing has gone through with the new headers yet.
    upload.headersCarried = false;
    // The request holds its own copy of the refused headers, so renewing those of the upload is
    // not enough.
    request.headers = upload.headers;
    // A second 401 is returned without another renewal, which bounds the loop. A part gets its
    // three tries afresh here, so it is sent six times at most.
    answer = co_await sendOnce(api, timers, std::move(request), isPart);
    if (answer.status != 401) upload.headersCarried = true;
    co_return answer;
}

// Sends the parts one after another, numbered from 1, then asks the server to join them. With 25
// bytes and a part size of 10 the ranges are 0-10, 10-20 and 20-25. The part size must be above
// zero, or the offset would not advance.
QCoro::Task<void> uploadParts(ApiClient& api, TimerSource& timers, BlobUpload& upload, const QString& uploadId,
                              qint64 partSize, const QString& partPath) {
    const qint64 total = upload.sealed.size();
    json::Array parts;
    for (qint64 number = 1, offset = 0; offset < total; ++number, offset += partSize) {
        const qint64 end = std::min(offset + partSize, total);
        ApiRequest request =
            ApiRequest{.method = "PUT",
                       .url = withQuery(upload.urlFor(partPath), {{QStringLiteral("upload_id"), uploadId},
                                                                  {QStringLiteral("part"), QString::number(number)}}),
                       .headers = upload.headers,
                       .deadline = netTimeoutForBytes(end - offset)}
                .withBytes(upload.sealed.mid(offset, end - offset));
        const ApiResponse answer = co_await sendRenewing(api, timers, upload, std::move(request), true);
        check(answer.status);
        const auto body = answer.object();
        if (!body || !body->contains(QStringLiteral("part")) || !body->contains(QStringLiteral("etag")))
            throw std::runtime_error("blob upload: part answer without part and etag");
        // The server's own values are handed back unchanged in the complete request, in the order
        // the parts were sent.
        parts.append(json::Object{{QStringLiteral("part"), body->value(QStringLiteral("part"))},
                                  {QStringLiteral("etag"), body->value(QStringLiteral("etag"))}});
        // Reported once the server has taken the part: 0.4, 0.8 and 1.0 for the 25 bytes above.
        // The 1.0 comes before the complete request is sent.
        if (upload.onProgress) upload.onProgress(double(end) / double(total));
    }
    ApiRequest complete =
        ApiRequest{.method = "POST",
                   .url = upload.urlFor(partPath + QStringLiteral("/complete")),
                   .headers = upload.headers,
                   .deadline = kControlTimeout}
            .withJson(json::Object{{QStringLiteral("upload_id"), uploadId}, {QStringLiteral("parts"), parts}});
    const ApiResponse done = co_await sendRenewing(api, timers, upload, std::move(complete), false);
    check(done.status);
}

// One try without renewal, and the answer's status is not looked at: the caller is already
// failing, and an error from here must not replace the one it is about to report.
QCoro::Task<void> abortUpload(ApiClient& api, const BlobUpload& upload, const QString& uploadId,
                              const QString& partPath) {
    ApiRequest abort{.method = "DELETE",
                     .url = withQuery(upload.urlFor(partPath), {{QStringLiteral("upload_id"), uploadId}}),
                     .headers = upload.headers,
                     .deadline = kControlTimeout};
    try {
        co_await api.send(std::move(abort));
    } catch (const std::exception&) {
        // The server drops parts of an upload that never completes on its own.
    }
}

QCoro::Task<void> uploadMultipart(ApiClient& api, TimerSource& timers, BlobUpload& upload) {
    const QString partPath = QStringLiteral("/blob/mpu/") + pathSegment(upload.blobKey);
    ApiRequest start = ApiRequest{.method = "POST",
                                  .url = withQuery(upload.urlFor(QStringLiteral("/blob/mpu")),
                                                   {{QStringLiteral("id"), upload.blobKey}}),
                                  .headers = upload.headers,
                                  .deadline = kControlTimeout}
                           .withJson(json::Object{{QStringLiteral("declared_size"), upload.sealed.size()}});
    const ApiResponse started = co_await sendRenewing(api, timers, upload, std::move(start), false);
    // A refusal here throws before there is an upload id, so nothing needs aborting.
    check(started.status);
    const auto body = started.object();
    const json::Value id = body ? body->value(QStringLiteral("upload_id")) : json::Value();
    const qint64 partSize = body ? body->value(QStringLiteral("part_size")).intOr(0) : 0;
    // Without an id there is no upload to address, so this fails without an abort.
    if (!id.isString()) throw BlobUploadFailed(started.status);
    if (partSize <= 0) {
        // No part size to cut by: the loop could never end. The server still holds an upload to drop.
        co_await abortUpload(api, upload, id.toString(), partPath);
        throw BlobUploadFailed(started.status);
    }
    std::exception_ptr failure;
    try {
        co_await uploadParts(api, timers, upload, id.toString(), partSize, partPath);
    } catch (...) {
        // Held until the abort has been awaited, which a catch handler does not allow; the caller
        // then sees the original error.
        failure = std::current_exception();
    }
    if (!failure) co_return;
    co_await abortUpload(api, upload, id.toString(), partPath);
    std::rethrow_exception(failure);
}

} // namespace

BlobRejected::BlobRejected(int status)
    : std::runtime_error(QStringLiteral("BlobRejected(%1)").arg(status).toStdString()), m_status(status) {}

BlobUploadFailed::BlobUploadFailed(int status)
    : std::runtime_error(QStringLiteral("blob upload failed (%1)").arg(status).toStdString()), m_status(status) {}

// The division rounds up: 1,048,576 bytes count as 11 units of 102,400, which gives 21 s. The 600
// s cap is reached at 60,416,000 bytes.
std::chrono::milliseconds netTimeoutForBytes(qint64 bytes) {
    if (bytes <= 262'144) return 10s;
    const qint64 seconds = (bytes + 102'399) / 102'400 + 10;
    return std::chrono::seconds(std::min<qint64>(seconds, 600));
}

// Taken by value, so the coroutine owns the upload while its helpers refer to it and change its
// headers. The client and the timers are references and must outlive the task.
QCoro::Task<void> uploadBlobWire(ApiClient& api, TimerSource& timers, BlobUpload upload) {
    // A blob of exactly the limit still goes in one request.
    if (upload.sealed.size() > upload.singleLimit) {
        co_await uploadMultipart(api, timers, upload);
        co_return;
    }
    ApiRequest single =
        ApiRequest{.method = "POST",
                   .url = withQuery(upload.urlFor(QStringLiteral("/blob")), {{QStringLiteral("id"), upload.blobKey}}),
                   .headers = upload.headers,
                   .deadline = netTimeoutForBytes(upload.sealed.size())}
            .withBytes(upload.sealed);
    const ApiResponse answer = co_await sendRenewing(api, timers, upload, std::move(single), false);
    check(answer.status);
    // A single request reports progress just once, after the server has accepted it.
    if (upload.onProgress) upload.onProgress(1.0);
}

} // namespace tesra::sync
