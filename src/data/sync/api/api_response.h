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
    QByteArray location;   // the "Location" header, for redirects
    QByteArray date;       // the "Date" header: when the server answered, on its clock
    QByteArray retryAfter; // the "Retry-After" header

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
    // When the server answered, in epoch seconds on its clock; none without a readable "Date".
    [[nodiscard]] std::optional<qint64> serverTimeSecs() const;
    // How many seconds a 429 or 503 asks to be left alone: its "Retry-After" in seconds, or as a date judged
    // against the answer's own "Date" (the server's clock, which this one need not agree with) and else against
    // `nowSecs`. None for any other answer, and when the header is missing or unreadable.
    [[nodiscard]] std::optional<qint64> retryAfterSecs(qint64 nowSecs) const;
};

// An HTTP date in any of the three forms a server may send ("Sun, 06 Nov 1994 08:49:37 GMT", the obsolete
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"), in epoch seconds.
[[nodiscard]] std::optional<qint64> parseHttpDate(QByteArrayView text);

// `body` decoded under the charset rule of a "Content-Type" header value.
[[nodiscard]] QString decodeBody(const QByteArray& body, const QByteArray& contentType);

} // namespace tesra::sync
