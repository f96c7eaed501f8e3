#include "data/sync/api/api_request.h"

namespace tesra::sync {

ApiRequest ApiRequest::withJson(const json::Value& value) && {
    body = json::writeUtf8(value);
    contentType = QByteArrayLiteral("application/json");
    return std::move(*this);
}

ApiRequest ApiRequest::withBytes(QByteArray bytes) && {
    body = std::move(bytes);
    contentType = QByteArrayLiteral("application/octet-stream");
    return std::move(*this);
}

QString pathSegment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QUrl withQuery(QUrl url, const QueryItems& items) {
    QByteArray query;
    for (const auto& [name, value] : items) {
        if (!query.isEmpty()) query += '&';
        query += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

QUrl serverUrl(const QString& address) {
    // Strict parsing refuses an escaped host as invalid while tolerant parsing decodes it: were the two mixed,
    // an address the connect check found unreadable (and so let through) would reach a host the check never
    // judged. Tolerant parsing decodes a host's escapes once, and only escapes: "%252e" stays unreadable.
    return QUrl(address, QUrl::TolerantMode);
}

QUrl joinUrl(QString base, const QString& path) {
    while (base.endsWith(u'/'))
        base.chop(1);
    return serverUrl(base + path);
}

} // namespace tesra::sync
