/*
 * Formats byte sizes and counts as display text, with units and separators independent of the
 * system locale.
 */
#include "ui/settings/settings_format.h"

#include <cmath>

namespace tesra::ui::settings {

namespace {
constexpr qint64 kKib = 1024;
constexpr qint64 kMib = kKib * kKib;
} // namespace

QString fmtBytes(qint64 bytes) {
    if (bytes < kKib) return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < kMib) return QString::number(std::llround(double(bytes) / double(kKib))) + QStringLiteral(" KB");
    const double mib = double(bytes) / double(kMib);
    // Chosen before rounding, so 1023.96 MiB goes on to print "1024.0 MB".
    if (mib >= 1024) return QString::number(mib / 1024, 'f', 2) + QStringLiteral(" GB");
    return QString::number(mib, 'f', 1) + QStringLiteral(" MB");
}

QString fmtCount(qint64 count) {
    const QString digits = QString::number(count < 0 ? 0 : count);
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // For 1234567 commas fall at i = 1 and i = 4, where 6 and 3 digits remain.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return out;
}

} // namespace tesra::ui::settings
