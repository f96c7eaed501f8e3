#pragma once

#include "models/tesra.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <span>

namespace tesra::search {

// The words of the query language that narrow a search instead of being searched for.
enum class FilterWord { tag, kind, is, has };

// A value a filter word knows, as typed (in any letter case), and what it means: the stored kind for `kind:`,
// "kept" for `is:`, "blob" for `has:`.
struct FilterValue {
    QStringView typed;
    QStringView meaning;
};

// The SQL condition a filter puts on the items table (alias r), and the values bound to its "?", in order: values
// are bound, never spliced.
struct FilterCondition {
    QString sql;
    QStringList values;
};

// One filter word: how it is typed, which values it takes, what it asks of an item, and how the help sheet shows it.
struct FilterWordEntry {
    FilterWord word;
    // Typed before the colon, in any letter case.
    QStringView key;
    // `tag:` is cut anywhere, even inside a word ("retag:x" filters by "x"); the others only at the start of the
    // text or after white space, so "mankind:x" stays a word.
    bool insideWords;
    // Whether a value missing from `values` still filters: an unknown kind is kept as typed and matches nothing,
    // a tag is any name; an `is:` or `has:` with an unknown value is no filter and stays as words.
    bool anyValue;
    std::span<const FilterValue> values;
    // What the filter asks of an item, given what its value means: once in SQL for the store's search, once as a
    // test of an item for the lists searched in memory. The two are one meaning written twice; a test runs every
    // filter through both over the same items.
    FilterCondition (*condition)(const QString& meaning) = nullptr;
    bool (*holds)(const models::Tesra& item, const QString& meaning) = nullptr;
    // The help sheet's row: an example and what it does.
    QStringView example;
    QStringView help;
};

// Every filter word, in the order the help sheet lists them.
[[nodiscard]] std::span<const FilterWordEntry> filterWords();
[[nodiscard]] const FilterWordEntry& filterWordEntry(FilterWord word);
// The filter word typed as `key`, in any letter case; null for any other word.
[[nodiscard]] const FilterWordEntry* filterWordNamed(QStringView key);

// What a typed value of the word means: the meaning of a known value, the value lower-cased for a word that
// takes any value, none when the word does not take it.
[[nodiscard]] std::optional<QString> filterValueMeaning(const FilterWordEntry& entry, QStringView typed);

} // namespace tesra::search
