/*
 * Turns the raw header and body bytes of an answer into text, JSON, an error code and times. Text
 * comes from decodeBody, which picks the charset; object() parses that text, and hasErrorCode()
 * looks into that object. parseHttpDate serves both the "Date" and the "Retry-After" header, so
 * retryAfterSecs() can subtract one from the other on the same clock. Unreadable dates, numbers
 * and JSON come back as an empty optional or false, and an unknown charset falls back to a default
 * decoding.
 */
#include "data/sync/api/api_response.h"

#include <QDate>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace tesra::sync {

namespace {

struct MediaType {
    QByteArray type;
    std::optional<QByteArray> charset;
};

// Type and parameter names compare without case, and quotes around the value are dropped:
// 'Text/HTML; Charset="ISO-8859-1"' gives type "text/html" and charset "ISO-8859-1". When several
// charsets are named, the last non-empty one wins.
MediaType parseContentType(const QByteArray& header) {
    const QList<QByteArray> parts = header.split(';');
    MediaType media{.type = parts.value(0).trimmed().toLower()};
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        // indexOf gives -1 without a "=" and 0 when the name before it is empty; both are skipped.
        if (eq <= 0 || param.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        if (!value.isEmpty()) media.charset = value;
    }
    return media;
}

// 1 to 12 for the three-letter English names in any case, 0 for everything else, full month names
// included.
int monthOf(const QByteArray& name) {
    static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
    const QByteArray lower = name.toLower();
    for (int i = 0; i < 12; ++i) {
        if (lower == kMonths[i]) return i + 1;
    }
    return 0;
}

// Checks the characters itself because toInt would also take a sign; the limit of four digits
// keeps the value far from overflow.
std::optional<int> number(const QByteArray& digits) {
    if (digits.isEmpty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return digits.toInt();
}

// "hh:mm:ss" on `day` of `month` in `year`, UTC.
std::optional<qint64> secondsAt(const QByteArray& dayText, const QByteArray& monthName, const QByteArray& yearText,
                                const QByteArray& clock) {
    const auto day = number(dayText);
    auto year = number(yearText);
    const int month = monthOf(monthName);
    const QList<QByteArray> hms = clock.split(':');
    if (!day || !year || month == 0 || hms.size() != 3) return std::nullopt;
    // Two-digit years are the obsolete form's: 70 to 99 are the last century's.
    if (yearText.size() == 2) *year += *year >= 70 ? 1900 : 2000;
    const auto h = number(hms[0]);
    const auto m = number(hms[1]);
    const auto s = number(hms[2]);
    const QDate date(*year, month, *day);
    // Second 60 is let through for leap seconds and simply counts on: 23:59:60 gives the same
    // number as 00:00:00 of the next day.
    if (!date.isValid() || !h || !m || !s || *h > 23 || *m > 59 || *s > 60) return std::nullopt;
    // The difference of Julian day numbers is the count of whole days since the epoch. For 06 Nov
    // 1994 08:49:37 that is 9075 days, so 784,080,000 + 31,777 = 784,111,777 seconds.
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    return days * 86'400 + *h * 3'600 + *m * 60 + *s;
}

} // namespace

std::optional<qint64> parseHttpDate(QByteArrayView text) {
    // simplified() folds runs of blanks into one, so the padded day in "Nov  6" does not add an
    // empty part and upset the counts below.
    const QList<QByteArray> parts = text.toByteArray().simplified().split(' ');
    // The count of parts tells the three forms apart. The weekday only has to end in a comma; it
    // is not compared with the date.
    if (parts.size() == 6 && parts[0].endsWith(',') && parts[5] == "GMT")
        return secondsAt(parts[1], parts[2], parts[3], parts[4]); // Sun, 06 Nov 1994 08:49:37 GMT
    if (parts.size() == 4 && parts[0].endsWith(',') && parts[3] == "GMT") {
        const QList<QByteArray> date = parts[1].split('-'); // Sunday, 06-Nov-94 08:49:37 GMT
        if (date.size() != 3) return std::nullopt;
        return secondsAt(date[0], date[1], date[2], parts[2]);
    }
    // This form puts the month before the day and the year last, hence the changed order of
    // arguments. It names no zone and is read as UTC like the others.
    if (parts.size() == 5) return secondsAt(parts[2], parts[1], parts[4], parts[3]); // Sun Nov  6 08:49:37 1994
    return std::nullopt;
}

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
    // The view points into a temporary string that lives until the end of this statement, so the
    // parse has to happen within it.
    const auto value = json::tryParse(QStringView(text()));
    if (!value || !value->isObject()) return std::nullopt;
    return value->toObject();
}

QString ApiResponse::textForLog(qsizetype limit) const { return text().left(limit); }

bool ApiResponse::hasErrorCode(const QString& code) const {
    const auto decoded = object();
    if (!decoded) return false;
    const json::Value error = decoded->value(QStringLiteral("error"));
    // The comparison is exact, case included, and an "error" that is a number or an object does
    // not match.
    return error.isString() && error.toString() == code;
}

std::optional<qint64> ApiResponse::serverTimeSecs() const { return parseHttpDate(date); }

std::optional<qint64> ApiResponse::retryAfterSecs(qint64 nowSecs) const {
    if (status != 429 && status != 503) return std::nullopt;
    const QByteArray value = retryAfter.trimmed();
    if (value.isEmpty()) return std::nullopt;
    // A signed value such as "-5" fails this test, goes on to the date parser and ends as no
    // value.
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bool ok = false;
        const qint64 secs = value.toLongLong(&ok);
        // More digits than a number holds: longer than any pause is kept anyway.
        return ok ? secs : std::numeric_limits<qint64>::max();
    }
    const auto until = parseHttpDate(value);
    if (!until) return std::nullopt;
    // With a "Date" of 08:49:37 and a retry date of 08:50:07 the pause is 30 seconds, whatever the
    // local clock says. A date already past gives 0, not a negative pause.
    return std::max<qint64>(0, *until - serverTimeSecs().value_or(nowSecs));
}

} // namespace tesra::sync
