#pragma once

#include <QHashFunctions>

#include <optional>

namespace tesra::models {

// A search time window in epoch seconds: `from` none is an open start, `to` is exclusive.
struct DateRange {
    std::optional<qint64> from;
    qint64 to = 0;

    friend bool operator==(const DateRange&, const DateRange&) = default;
};

inline size_t qHash(const DateRange& range, size_t seed = 0) {
    return qHashMulti(seed, range.from.has_value(), range.from.value_or(0), range.to);
}

} // namespace tesra::models
