/*
 * Merges the picker's typed text and clicked filters into one repository query, and words the date
 * window for the chip. The text passes through in a fixed order: trim, date phrase, sort word,
 * then the tag terms in front. The parse result travels back inside the query, so a caller can
 * keep it and pass it to the range and label functions later.
 */
#include "ui/popup/query/picker_query.h"

#include "models/display_labels.h"
#include "util/regex/ecma_regex.h"

namespace tesra::ui {

using models::DateRange;
using models::SortMode;

namespace {

const EcmaRegex& newestWords() {
    // Built on the first call and then reused. The word boundaries leave a longer word such as
    // "latests" alone.
    static const EcmaRegex re(u"\\b(latest|newest|most recent)\\b", EcmaRegex::Flag::IgnoreCase);
    return re;
}

const EcmaRegex& oldestWords() {
    static const EcmaRegex re(u"\\b(oldest|earliest)\\b", EcmaRegex::Flag::IgnoreCase);
    return re;
}

} // namespace

std::optional<DateRange> effectiveRange(const std::optional<DateRange>& dateRange,
                                        const search::TemporalParse& temporal) {
    if (dateRange) return dateRange;
    return temporal.range;
}

PickerQuery assembleQuery(const SearchFilters& filters, const QDateTime& now) {
    PickerQuery query{.scope = filters.scope, .sort = filters.sort};
    QString text = filters.text.trimmed();
    query.temporal = search::parseTemporal(text, now);
    if (const auto range = effectiveRange(filters.dateRange, query.temporal)) {
        query.from = range->from;
        query.to = range->to;
    }
    // A phrase is cut only when its own range is the one in force.
    if (!filters.dateRange && query.temporal.hasRange()) text = query.temporal.residual;

    // A typed sort word orders only this query. Newest words win; a text with both kinds keeps its oldest
    // words as search words. Inner runs of spaces left by a removal stay as they are.
    if (newestWords().test(text)) {
        // "latest invoice" becomes "invoice", newest first. The space put in keeps the words on
        // either side apart.
        text = newestWords().replaceAll(text, u" ").trimmed();
        query.sort = SortMode::newest;
    } else if (oldestWords().test(text)) {
        text = oldestWords().replaceAll(text, u" ").trimmed();
        query.sort = SortMode::oldest;
    }

    QStringList parts;
    for (const QString& tag : filters.activeTags)
        parts.append(QStringLiteral("tag:") + tag);
    // Tags a and b with the text "foo" give "tag:a tag:b foo".
    if (!text.isEmpty()) parts.append(text);
    query.text = parts.join(u' ');
    return query;
}

std::optional<QString> dateChipLabel(const std::optional<DateRange>& dateRange, const std::optional<QString>& dateLabel,
                                     const search::TemporalParse& temporal) {
    if (dateRange) return dateLabel ? *dateLabel : models::formatDateRangeLabel(*dateRange);
    if (!temporal.range) return std::nullopt;
    const QString phrase = temporal.phrase.trimmed();
    return phrase.isEmpty() ? models::formatDateRangeLabel(*temporal.range) : phrase;
}

} // namespace tesra::ui
