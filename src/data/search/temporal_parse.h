#pragma once

#include "models/date_range.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tesra::search {

// A date phrase found in a search text ("last week", "in march", "3 days ago", "before 2099"), the local-time
// window it names and the rest of the text for the query language.
struct TemporalParse {
    // [from, to) between local midnights; none when the text holds no date phrase.
    std::optional<models::DateRange> range;
    // Without a phrase the query exactly as given; with one, the rest with white space collapsed and trimmed.
    QString residual;
    // The phrase as the user typed it; empty when none was found.
    QString phrase;

    [[nodiscard]] bool hasRange() const { return range.has_value(); }
    friend bool operator==(const TemporalParse&, const TemporalParse&) = default;
};

// Finds the first date phrase of `query` relative to `now` read in the local time zone. Never throws: amounts
// too large for the calendar simply give no window.
[[nodiscard]] TemporalParse parseTemporal(const QString& query, const QDateTime& now);

// Whole seconds since the epoch, the remainder of the milliseconds dropped toward zero; every range bound is
// made with it, and the date filter's calendar uses it for its own ranges.
[[nodiscard]] qint64 secs(const QDateTime& time);

// The epoch seconds at which a local day begins: usually midnight, the first existing moment when a
// daylight-saving change skips midnight, and the next day's start when the zone skipped the whole day (Samoa,
// 2011-12-30). None only for dates the calendar cannot place.
[[nodiscard]] std::optional<qint64> localDayStart(const QDate& date);

} // namespace tesra::search
