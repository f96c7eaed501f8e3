#pragma once

#include "data/account/actions/share_link.h"
#include "data/sync/api/api_request.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <optional>

namespace tesra {
class Clock;
}

namespace tesra::sync {
class ApiClient;
}

namespace tesra::account {

// A blob's bytes, downloaded first when this device lacks them; none when they cannot be had.
using BlobBytes = std::function<QCoro::Task<std::optional<QByteArray>>(models::Tesra item)>;
// The request that posts a share's sealed bytes under its id.
using ShareRequest = std::function<sync::ApiRequest(const QString& shareId, const QByteArray& sealed)>;

// Tries per link: a taken id gets one more try under a new id and key.
inline constexpr int kShareAttempts = 2;
// How far past the lifetime asked for a server's expiry may lie: it may round it, or stamp it a moment apart from
// its answer's date.
inline constexpr qint64 kShareExpirySlackSecs = 300;
// The longest link address a server may answer (the key's fragment comes on top): the dialog shows it on one
// line and as a QR code, and the recipient's browser must open it.
inline constexpr qsizetype kMaxShareLinkChars = 2'048;

// What a share link seals: a text item's text, or a photo's or file's bytes with its MIME type and name. Fails
// with ShareException and the sentence for an empty text or bytes that are not on this device.
[[nodiscard]] QCoro::Task<json::Object> sharePayloadOf(models::Tesra item, BlobBytes blobBytes);

// The share request's query: the id, the lifetime in seconds, and "views" 1 for a one-view link.
[[nodiscard]] sync::QueryItems shareQuery(const QString& shareId, qint64 lifetimeSecs, bool oneView);

// Seals the payload under a fresh id and key and posts it; the link is the server's address with the key as its
// fragment, so the server never sees the key. The answer is taken only when its link leads to the origin the
// request went to, is of a sane length and holds no control or invisible formatting character (a right-to-left
// override could make it read as another address), and its expiry lies ahead, no later than `lifetimeSecs`
// (the lifetime the request asked for) plus kShareExpirySlackSecs from now: the server's now, read from the
// answer's "Date", and `clock`'s only without one. Fails with ShareException and the sentence of the refusal;
// transport errors pass through, except a request held back while the server's pause ("Retry-After") lasts, which
// fails as the 429 that asked for the pause.
[[nodiscard]] QCoro::Task<ShareLink> postShareLink(sync::ApiClient& api, const Clock& clock, json::Object payload,
                                                   bool oneView, qint64 lifetimeSecs, ShareRequest request);

} // namespace tesra::account
