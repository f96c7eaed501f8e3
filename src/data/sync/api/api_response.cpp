#include "data/sync/api/api_response.h"

#include <QStringDecoder>

namespace tesra::sync {

namespace {

struct MediaType {
    QByteArray type;
    std::optional<QByteArray> charset;
};

MediaType parseContentType(const QByteArray& header) {
    const QList<QByteArray> parts = header.split(';');
    MediaType media{.type = parts.value(0).trimmed().toLower()};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq <= 0 || param.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        if (!value.isEmpty()) media.charset = value;
    }
    return media;
}

} // namespace

QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    const MediaType media = parseContentType(contentType);
    if (media.charset) {
        QStringDecoder decoder(media.charset->constData());
        // A charset we cannot decode falls back to the rule for an answer that names none.
        if (decoder.isValid()) return decoder.decode(body);
    }
    if (media.type == "application/json") return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

QString ApiResponse::text() const { return decodeBody(body, contentType); }

std::optional<json::Object> ApiResponse::object() const {
    const auto value = json::tryParse(QStringView(text()));
    if (!value || !value->isObject()) return std::nullopt;
    return value->toObject();
}

QString ApiResponse::textForLog(qsizetype limit) const { return text().left(limit); }

bool ApiResponse::hasErrorCode(const QString& code) const {
    const auto decoded = object();
    if (!decoded) return false;
    const json::Value error = decoded->value(QStringLiteral("error"));
    return error.isString() && error.toString() == code;
}

} // namespace tesra::sync
