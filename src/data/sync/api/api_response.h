#pragma once

#include "util/json/json_value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tesra::sync {

// What the server answered: any status, redirects included (they are never followed).
struct ApiResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray location; // the "Location" header, for redirects

    [[nodiscard]] bool isSuccess() const { return status >= 200 && status < 300; }
    // The body read in the character set the answer declares; without one, JSON as UTF-8, anything else as
    // Latin-1.
    [[nodiscard]] QString text() const;
    // The body as a JSON object; none when it is not one.
    [[nodiscard]] std::optional<json::Object> object() const;
    // The first `limit` characters of the text, for log lines.
    [[nodiscard]] QString textForLog(qsizetype limit = 200) const;
    // A JSON object body whose "error" is exactly `code`.
    [[nodiscard]] bool hasErrorCode(const QString& code) const;
};

// `body` decoded under the charset rule of a "Content-Type" header value.
[[nodiscard]] QString decodeBody(const QByteArray& body, const QByteArray& contentType);

} // namespace tesra::sync
