/*
 * Turns epoch seconds, byte counts and date ranges into short English texts. Age and range labels
 * both end up in formatCaptureDate, so a change to its wording shows in all three. The caller
 * passes in the current time, and the functions share only constants. Ages drop the remainder of
 * each division, while sizes from one KB up are rounded.
 */
#include "models/display_labels.h"

#include <QDateTime>

#include <array>

namespace tesra::models {

namespace {

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3'600;
constexpr qint64 kDay = 86'400;
constexpr qint64 kKiB = 1'024;
constexpr qint64 kMiB = 1'048'576;
constexpr qint64 kGiB = 1'073'741'824;

// 11, 12 and 13 are tested before the last digit, which would otherwise give "11st"; 21 still gets
// "st".
QString ordinalSuffix(int day) {
    if (day >= 11 && day <= 13) return QStringLiteral("th");
    switch (day % 10) {
    case 1:
        return QStringLiteral("st");
    case 2:
        return QStringLiteral("nd");
    case 3:
        return QStringLiteral("rd");
    default:
        return QStringLiteral("th");
    }
}

// One decimal, a half rounding up, as the labels have always shown sizes.
QString oneDecimal(qint64 bytes, qint64 unit) {
    // Split so that bytes * 10 cannot overflow near the top of the 64-bit range.
    const qint64 tenths = bytes / unit * 10 + ((bytes % unit) * 10 + unit / 2) / unit;
    // 1,572,864 bytes in MiB give 10 + 5 = 15 tenths, "1.5". A remainder close to a full unit
    // rounds to ten tenths and carries: 2,097,151 bytes give 10 + 10 = 20, "2.0".
    return QStringLiteral("%1.%2").arg(tenths / 10).arg(tenths % 10);
}

} // namespace

QString relativeAge(qint64 then, qint64 now) {
    const qint64 age = now - then;
    // A time ahead of `now` gives a negative age and also lands here.
    if (age < 8) return QStringLiteral("just now");
    if (age < kMinute) return QString::number(age) + u's';
    if (age < kHour) return QString::number(age / kMinute) + u'm';
    if (age < kDay) return QString::number(age / kHour) + u'h';
    if (age < 3 * kDay) return QString::number(age / kDay) + u'd';
    return formatCaptureDate(then);
}

QString formatCaptureDate(qint64 seconds) {
    static const std::array<QString, 12> kMonths{
        QStringLiteral("January"),   QStringLiteral("February"), QStringLiteral("March"),    QStringLiteral("April"),
        QStringLiteral("May"),       QStringLiteral("June"),     QStringLiteral("July"),     QStringLiteral("August"),
        QStringLiteral("September"), QStringLiteral("October"),  QStringLiteral("November"), QStringLiteral("December"),
    };
    const QDate date = QDateTime::fromSecsSinceEpoch(seconds).date();
    // A time from a damaged record can lie outside what QDateTime represents; show nothing, not a crash.
    if (!date.isValid()) return QString();
    // Each arg fills the lowest marker left, so the order of the calls matters. Months count from
    // 1, the table from 0.
    return QStringLiteral("%1 %2%3, %4")
        .arg(kMonths.at(date.month() - 1))
        .arg(date.day())
        .arg(ordinalSuffix(date.day()))
        .arg(date.year());
}

QString humanBytes(qint64 bytes) {
    if (bytes < kKiB) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < kMiB) return QString::number((bytes + kKiB / 2) / kKiB) + QStringLiteral(" KB");
    if (bytes >= kGiB) return oneDecimal(bytes, kGiB) + QStringLiteral(" GB");
    return oneDecimal(bytes, kMiB) + QStringLiteral(" MB");
}

QString formatDateRangeLabel(const DateRange& range) {
    if (!range.from) return QStringLiteral("before ") + formatCaptureDate(range.to - 1);
    if (range.to - *range.from <= kDay) return formatCaptureDate(*range.from);
    // `to` is exclusive, so one second is taken off: a range ending at midnight as March 4th
    // begins shows March 3rd.
    return formatCaptureDate(*range.from) + QStringLiteral(" \u2013 ") + formatCaptureDate(range.to - 1);
}

} // namespace tesra::models
