#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace tesra::sync {

using Headers = QHash<QByteArray, QByteArray>;
using QueryItems = QList<std::pair<QString, QString>>;

// One call of the account API. The deadline bounds the whole exchange (Qt's transfer time-out only measures
// silence, so a server that trickles bytes would otherwise hold a request for ever); `inactivity` is that
// silence limit, for downloads whose size makes a total limit meaningless.
struct ApiRequest {
    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    std::optional<QByteArray> body;
    QByteArray contentType; // sent only with a body
    std::optional<std::chrono::milliseconds> deadline;
    std::optional<std::chrono::milliseconds> inactivity;

    // A JSON body with "Content-Type" = "application/json".
    [[nodiscard]] ApiRequest withJson(const json::Value& value) &&;
    // Raw bytes, declared as "application/octet-stream" so no server guesses a form encoding.
    [[nodiscard]] ApiRequest withBytes(QByteArray bytes) &&;
};

// `text` percent-encoded as one path segment: a uid or blob key from outside can never add a "/" or "?" to
// the address it is sent to.
[[nodiscard]] QString pathSegment(const QString& text);

// `url` with these query parameters, in order, each name and value percent-encoded ("+" included, which
// some servers read as a blank).
[[nodiscard]] QUrl withQuery(QUrl url, const QueryItems& items);

// An address of the account API (a base URL, or one with its path and query) read once, as every request
// to it is built: percent-escapes in its host are decoded once ("127.0.0.1%2eevil.com" names the host
// 127.0.0.1.evil.com, as the resolver reads it). The self-hosted connect check, the requests and the sync
// socket all read an address here, so the local-network rule judges the host they reach. Invalid when the
// text does not read as an address.
[[nodiscard]] QUrl serverUrl(const QString& address);

// `base` with every trailing "/" removed, followed by `path` (which begins with "/"), read by serverUrl.
[[nodiscard]] QUrl joinUrl(QString base, const QString& path);

} // namespace tesra::sync
