/*
 * Writes a reminder time as a day word or a date, followed by a 12-hour clock.
 */
#include "widgets/remind_time.h"

#include <array>

namespace tesra::widgets {

namespace {

QString clockText(const QTime& t) {
    // Hours 0 and 12 both leave remainder 0 and read as 12: 00:05 gives 12:05 AM, 21:07 gives 9:07
    // PM.
    const int hour = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1:%2 %3")
        .arg(hour)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

} // namespace

QString formatRemindAt(const QDateTime& at, const QDateTime& now) {
    // English month names on purpose: the rest of the interface is English too, whatever the system locale.
    static const std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Each date is read in its own argument's time zone, so both arguments should use the same
    // one.
    const qint64 days = now.date().daysTo(at.date());
    const QString clock = clockText(at.time());
    if (days == 0) return QStringLiteral("Today ") + clock;
    if (days == 1) return QStringLiteral("Tomorrow ") + clock;
    return QStringLiteral("%1 %2, %3")
        .arg(QLatin1String(kMonths[size_t(at.date().month() - 1)]))
        .arg(at.date().day())
        .arg(clock);
}

} // namespace tesra::widgets
