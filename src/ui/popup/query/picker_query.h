#pragma once

#include "data/search/temporal_parse.h"
#include "models/date_range.h"
#include "models/scope.h"
#include "models/sort_mode.h"

#include <QStringList>

#include <optional>

namespace tesra::ui {

// What the user typed and clicked: the search box text as typed, the date filter chosen in the sheet, the
// active tag filters, the scope and the order chosen with the sort button.
struct SearchFilters {
    QString text;
    std::optional<models::DateRange> dateRange;
    QStringList activeTags;
    models::Scope scope = models::Scope::all;
    models::SortMode sort = models::SortMode::relevance;
};

// One repository query made of the filters.
struct PickerQuery {
    QString text;
    models::Scope scope = models::Scope::all;
    std::optional<qint64> from;
    std::optional<qint64> to;
    models::SortMode sort = models::SortMode::relevance;
    // The date phrase found in the trimmed text, kept for the date chip and for clearing it.
    search::TemporalParse temporal;

    friend bool operator==(const PickerQuery&, const PickerQuery&) = default;
};

// The date window in force: the sheet's filter wins over a typed date phrase.
[[nodiscard]] std::optional<models::DateRange> effectiveRange(const std::optional<models::DateRange>& dateRange,
                                                              const search::TemporalParse& temporal);

// Turns the filters into one query: the date phrase of the trimmed text becomes the window (unless the sheet's
// filter is set, then the phrase stays as words); "latest", "newest" or "most recent" orders newest first for
// this query, else "oldest" or "earliest" oldest first, each cut out of the text (the sort button keeps its own
// choice); the active tags go in front as "tag:" terms.
[[nodiscard]] PickerQuery assembleQuery(const SearchFilters& filters, const QDateTime& now);

// The date chip's text: the sheet's preset label or its range written out; else the typed phrase (its range
// written out when the phrase is blank); none without a window.
[[nodiscard]] std::optional<QString> dateChipLabel(const std::optional<models::DateRange>& dateRange,
                                                   const std::optional<QString>& dateLabel,
                                                   const search::TemporalParse& temporal);

} // namespace tesra::ui
