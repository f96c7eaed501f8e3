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

QUrl joinUrl(QString base, const QString& path) {
    while (base.endsWith(u'/'))
        base.chop(1);
    return QUrl(base + path, QUrl::StrictMode);
}

} // namespace tesra::sync
