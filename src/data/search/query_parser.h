#pragma once

#include "data/search/filter_words.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::search {

// A filter a query applies, with what its value means (filter_words.h).
struct QueryFilter {
    FilterWord word;
    QString meaning;
    friend bool operator==(const QueryFilter&, const QueryFilter&) = default;
};

// The filter's SQL condition on the items table (alias r), and whether an item passes it: its word's.
[[nodiscard]] FilterCondition filterCondition(const QueryFilter& filter);
[[nodiscard]] bool passes(const models::Tesra& item, const QueryFilter& filter);

// A search text split into its filters and the words left for the full-text index.
struct ParsedQuery {
    // Every `tag:` value, lower-cased, in order of appearance; an item must carry all of them.
    QStringList tags;
    // The recognised kind:, is: and has: tokens, in order of appearance; an item must pass all of them.
    QList<QueryFilter> filters;
    // The trimmed text without the recognised filter tokens.
    QString residual;
    // Whether the text names a filter word, even one with a value it does not know ("has:link"): such a query was
    // meant to narrow the list, and what ranks without filters (the hybrid legs) would widen it again.
    bool namesFilterWord = false;
    // Whether a word of the text starts with a hyphen followed by more ("-memo", "--x", -"two words"), whether
    // or not the search can exclude it: the same reason as above.
    bool excludes = false;

    // Every filter the query applies, an item must pass all: the tags, then the kind:, is: and has: filters.
    [[nodiscard]] QList<QueryFilter> applied() const;
    // Whether the query was meant to narrow the list by a filter or an exclusion.
    [[nodiscard]] bool narrows() const { return namesFilterWord || excludes; }
};

// `tag:` is cut anywhere, even inside a word ("retag:x" filters by "x" and leaves "re"); `kind:`, `is:` and
// `has:` only at the start or after white space, and an `is:`/`has:` with an unknown value stays as words.
[[nodiscard]] ParsedQuery parseQuery(const QString& text);

// The stored kind for a typed `kind:` value: "img" gives "photo"; an unknown value comes back lower-cased and
// unchanged, so it matches no item.
[[nodiscard]] QString storedKindFor(const QString& typed);

// The pieces between runs of (Unicode) white space.
[[nodiscard]] QStringList splitOnWhiteSpace(QStringView text);

[[nodiscard]] bool isStopWord(const QString& word);
// True for an empty list too: such a query gets no retries.
[[nodiscard]] bool allStopWords(const QStringList& words);

// The quoted phrases of a text, lower-cased, with FTS operator characters blanked and white space collapsed;
// a phrase after a hyphen (-"two words") is an exclusion instead.
[[nodiscard]] QStringList queryPhrases(const QString& text);
// The search words: lower-cased, quotes and FTS operator characters blanked, exclusions dropped, stop words
// dropped unless nothing else is left.
[[nodiscard]] QStringList queryTerms(const QString& text);
// The excluded phrases (-"two words", cleaned as queryPhrases does), then the excluded words ("-memo" gives
// "memo") outside quoted phrases; "--x" and a lone "-" exclude nothing.
[[nodiscard]] QStringList negTerms(const QString& text);
// The text with every quoted stretch replaced by a space.
[[nodiscard]] QString withoutPhrases(const QString& text);

// The text with every filter-word token cut where parseQuery finds one, whether its value is known or not.
[[nodiscard]] QString withoutFilterWords(const QString& text);

// The words under which picks are remembered: filter tokens removed, at most 6 words of 2 or more characters.
[[nodiscard]] QStringList memoryTerms(const QString& text);

} // namespace tesra::search
