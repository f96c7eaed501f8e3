/*
 * Divides the gap in whole minutes by ever smaller units and joins the first two counts that are
 * not zero.
 */
#include "ui/popup/actions/relative_from_now.h"

#include <QStringList>

#include <array>

namespace tesra::ui {

QString relativeFromNow(qint64 atMs, qint64 nowMs) {
    // Whole minutes, truncated toward zero, so 59 s ahead is still under a minute.
    const qint64 minutes = (atMs - nowMs) / 60'000;
    if (minutes < 1) return QStringLiteral("less than a minute from now");

    struct Unit {
        const char* word;
        qint64 minutes;
    };
    // The order must run from largest to smallest, since each unit divides what the one before it
    // left.
    static constexpr std::array kUnits{Unit{"month", 43'200}, Unit{"day", 1'440}, Unit{"hour", 60}, Unit{"minute", 1}};
    QStringList parts;
    qint64 rest = minutes;
    for (const Unit& unit : kUnits) {
        const qint64 n = rest / unit.minutes;
        rest %= unit.minutes;
        // Smaller units are dropped, not rounded: 1,530 minutes gives "1 day, 1 hour". The two
        // need not be neighbours: 1,445 minutes gives "1 day, 5 minutes".
        if (n > 0 && parts.size() < 2)
            parts.append(QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit.word)).arg(n == 1 ? "" : "s"));
    }
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" from now");
}

} // namespace tesra::ui
