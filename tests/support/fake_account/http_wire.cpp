/*
 * Turns a connection's raw bytes into HttpRequest values and HttpReply values back into bytes.
 * HttpParser::next finds the end of the head, has parseHead read it, then cuts the body out by
 * Content-Length and keeps what follows for the next call. The request accessors work out their
 * answers on demand from the stored target and headers; parseHead lower-cases the header names, so
 * lookups must use lower-case names.
 */
#include "support/fake_account/http_wire.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

namespace tesra::fake {

namespace {

const char* reasonOf(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

QByteArray HttpRequest::rawPath() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? target : target.left(q);
}

QUrlQuery HttpRequest::query() const {
    const qsizetype q = target.indexOf('?');
    return q < 0 ? QUrlQuery() : QUrlQuery(QString::fromLatin1(target.mid(q + 1)));
}

// A missing name and an empty value both give an empty string; hasQuery tells them apart.
QString HttpRequest::queryValue(const QString& name) const { return query().queryItemValue(name, QUrl::FullyDecoded); }

bool HttpRequest::hasQuery(const QString& name) const { return query().hasQueryItem(name); }

QString HttpRequest::bearer() const {
    const QByteArray value = header("authorization");
    if (!value.startsWith("Bearer ")) return {};
    return QString::fromUtf8(value.mid(7));
}

bool HttpRequest::wantsClose() const { return header("connection").toLower() == "close"; }

bool HttpRequest::isWebSocketUpgrade() const { return header("upgrade").toLower() == "websocket"; }

// The length is taken as given and not compared with `body`, so a caller can announce more bytes
// than it sends.
QByteArray HttpReply::head(qint64 contentLength, bool close) const {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) + "\r\n";
    if (!contentType.isEmpty()) out += "Content-Type: " + contentType + "\r\n";
    if (!location.isEmpty()) out += "Location: " + location + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    if (close) out += "Connection: close\r\n";
    return out + "\r\n";
}

QByteArray HttpReply::serialize(bool close) const { return head(body.size(), close) + body; }

std::optional<HttpRequest> parseHead(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    // Splitting at the line feed leaves a carriage return on each line, which the trimming below
    // removes.
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    const QList<QByteArray> start = lines.first().trimmed().split(' ');
    if (start.size() < 3) return std::nullopt;
    HttpRequest request{.method = start[0], .target = start[1]};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Only the first colon separates, so "Host: localhost:80" keeps "localhost:80" whole. A
        // repeated name replaces the earlier value.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    return request;
}

HttpParser::State HttpParser::next(HttpRequest& out) {
    const qsizetype end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) return State::incomplete;
    auto head = parseHead(m_buffer);
    // The blank line was found above, so only a start line with fewer than three parts fails here.
    if (!head) return State::invalid;
    if (head->header("transfer-encoding").toLower().contains("chunked")) return State::invalid;
    bool ok = true;
    const qint64 length = head->headers.contains("content-length") ? head->header("content-length").toLongLong(&ok) : 0;
    if (!ok || length < 0) return State::invalid;
    // With `end` at 40 and a length of 10, 54 bytes are needed. Until they arrive the buffer stays
    // untouched and the head is parsed again on each call.
    if (m_buffer.size() < end + 4 + length) return State::incomplete;
    head->body = m_buffer.mid(end + 4, length);
    m_buffer.remove(0, end + 4 + length);
    out = std::move(*head);
    return State::complete;
}

QByteArray httpDate(qint64 ms) {
    // The C locale keeps day and month names English on every machine.
    return QLocale::c()
        .toString(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
        .toLatin1();
}

QStringList pathSegments(const QByteArray& rawPath) {
    QStringList segments;
    for (const QByteArray& part : rawPath.split('/')) {
        // Decoding after the split keeps an encoded slash inside its segment: "/a%2Fb//c" gives
        // "a/b" and "c".
        if (!part.isEmpty()) segments << QUrl::fromPercentEncoding(part);
    }
    return segments;
}

} // namespace tesra::fake
