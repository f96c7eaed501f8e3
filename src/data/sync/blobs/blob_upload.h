#pragma once

#include "data/sync/api/api_request.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tesra {
class TimerSource;
}

namespace tesra::sync {

class ApiClient;

// The server refused the blob for good (400, 402, 404 or 413): the push is rejected until the user retries.
class BlobRejected : public std::runtime_error {
public:
    explicit BlobRejected(int status);
    [[nodiscard]] int status() const { return m_status; }

private:
    int m_status;
};

// Any other refusal ("blob upload failed (503)"): the push is tried again later.
class BlobUploadFailed : public std::runtime_error {
public:
    explicit BlobUploadFailed(int status);
    [[nodiscard]] int status() const { return m_status; }

private:
    int m_status;
};

// Up to this many bytes a blob goes in one request; above it, in the parts the server sizes.
inline constexpr qint64 kSingleUploadLimit = 67'108'864;

// 10 s up to 256 KiB; above that 100 KiB per second plus 10 s, at most 600 s, so large bodies on slow links
// are not cut off while small ones fail fast.
[[nodiscard]] std::chrono::milliseconds netTimeoutForBytes(qint64 bytes);

// Fresh headers for an upload whose token the server found expired, given the headers it refused and whether
// earlier requests of the upload went through with them; none when no fresh token could be had.
using RenewHeaders = std::function<QCoro::Task<std::optional<Headers>>(Headers refused, bool carried)>;

struct BlobUpload {
    QString blobKey;
    std::function<QUrl(const QString& path)> urlFor; // path -> full address
    Headers headers;
    QByteArray sealed;
    std::function<void(double fraction)> onProgress; // may be unset
    qint64 singleLimit = kSingleUploadLimit;
    // Asked when a request is answered 401 other than for a revoked session: the token ended before this device
    // expected. The refused request goes again once with the fresh headers, and so does the rest of the upload.
    // Unset: a 401 fails the upload like any other status.
    RenewHeaders renewHeaders;
    // Set as the upload goes: a request carrying `headers` was answered other than 401.
    bool headersCarried = false;
};

// Uploads one sealed blob: POST "/blob" up to the single limit, else a multipart upload whose parts are
// retried on errors and 5xx (waits of 1 s and 2 s on `timers`) and which is aborted when it fails after its
// start. A token that expired midway is renewed and the upload goes on where it stood: the parts the server
// took are not sent again. Fails with BlobRejected, BlobUploadFailed, or an ApiTransportError.
[[nodiscard]] QCoro::Task<void> uploadBlobWire(ApiClient& api, TimerSource& timers, BlobUpload upload);

} // namespace tesra::sync
