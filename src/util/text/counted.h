#pragma once

#include <QString>

namespace tesra::text {

// A count with its noun, the noun singular for exactly one: "1 item", "0 items", "12 files". Sentences the
// user reads never say "1 items".
[[nodiscard]] inline QString counted(qint64 count, QStringView one, QStringView many) {
    return QString::number(count) + u' ' + (count == 1 ? one : many).toString();
}

// The noun alone, for a count written another way (with thousands separators).
[[nodiscard]] inline QString noun(qint64 count, QStringView one, QStringView many) {
    return (count == 1 ? one : many).toString();
}

} // namespace tesra::text
