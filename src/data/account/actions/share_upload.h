#pragma once

#include "data/sync/api/api_request.h"
#include "data/sync/sync_status.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <optional>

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

// What a share link seals: a text item's text, or a photo's or file's bytes with its MIME type and name. Fails
// with repo::ShareException and the sentence for an empty text or bytes that are not on this device.
[[nodiscard]] QCoro::Task<json::Object> sharePayloadOf(models::Tesra item, BlobBytes blobBytes);

// The share request's query: the id, the lifetime in seconds, and "views" 1 for a one-view link.
[[nodiscard]] sync::QueryItems shareQuery(const QString& shareId, qint64 lifetimeSecs, bool oneView);

// Seals the payload under a fresh id and key and posts it; the link is the server's address with the key as its
// fragment, so the server never sees the key. Fails with repo::ShareException and the sentence of the refusal
// (transport errors pass through).
[[nodiscard]] QCoro::Task<repo::ShareLink> postShareLink(sync::ApiClient& api, json::Object payload, bool oneView,
                                                         ShareRequest request);

} // namespace tesra::account
