#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <optional>
#include <utility>

namespace tesra::fake {

// One HTTP/1.1 request as it came over the wire.
struct HttpRequest {
    QByteArray method;
    QByteArray target;                     // path and query, as sent
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    [[nodiscard]] QByteArray rawPath() const; // still percent-encoded
    [[nodiscard]] QUrlQuery query() const;
    [[nodiscard]] QString queryValue(const QString& name) const;
    [[nodiscard]] bool hasQuery(const QString& name) const;
    [[nodiscard]] QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
    // The token of "Authorization: Bearer <token>", or empty.
    [[nodiscard]] QString bearer() const;
    [[nodiscard]] bool wantsClose() const;
    [[nodiscard]] bool isWebSocketUpgrade() const;
};

// The answer to one request.
struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location;
    QList<std::pair<QByteArray, QByteArray>> headers; // more, sent as they are ("Date", "Retry-After")

    [[nodiscard]] QByteArray serialize(bool close) const;
    // Head only, announcing `contentLength` body bytes.
    [[nodiscard]] QByteArray head(qint64 contentLength, bool close) const;
};

// Reads requests out of a connection's bytes as they arrive.
class HttpParser {
public:
    enum class State { incomplete, complete, invalid };
    // Appends bytes; call next() until it answers incomplete.
    void feed(const QByteArray& bytes) { m_buffer += bytes; }
    [[nodiscard]] State next(HttpRequest& out);
    [[nodiscard]] bool isEmpty() const { return m_buffer.isEmpty(); }

private:
    QByteArray m_buffer;
};

// Parses only the request head at the start of `bytes` (used to look at an upgrade before handing it on).
[[nodiscard]] std::optional<HttpRequest> parseHead(const QByteArray& bytes);

// `ms` since the epoch as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
[[nodiscard]] QByteArray httpDate(qint64 ms);

// The path split at "/" into percent-decoded segments, without empty ones.
[[nodiscard]] QStringList pathSegments(const QByteArray& rawPath);

} // namespace tesra::fake
