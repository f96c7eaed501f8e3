#pragma once

#include "data/store/cached_statements.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tesra::store {

class TesraDb;

// How often each tag occurs, as stored (letter case kept; a tag listed twice in one item counts twice).
struct TagFrequencies {
    QHash<QString, int> automatic;
    QHash<QString, int> user;

    friend bool operator==(const TagFrequencies&, const TagFrequencies&) = default;
};

// A snippet the picker can expand: the item and its label (trimmed title, else trimmed preview, else "").
struct SnippetTrigger {
    QString uid;
    QString label;

    friend bool operator==(const SnippetTrigger&, const SnippetTrigger&) = default;
};

// Read-only tag lookups over the unheld items, or over the unheld kept ones with `keptOnly`. A tag matches
// whole and ignoring letter case (Unicode-aware), in either tag list; '%' and '_' in a tag are literal.
class TagCounts {
public:
    // The store must outlive this object and stay where it is.
    explicit TagCounts(TesraDb& store);

    [[nodiscard]] TagFrequencies tagFrequencies(bool keptOnly);
    [[nodiscard]] int countTag(const QString& tag, bool keptOnly);
    // At most 50, newest first.
    [[nodiscard]] QStringList uidsWithTag(const QString& tag, bool keptOnly);
    // The items tagged "snippet", newest first, at most 200.
    [[nodiscard]] QList<SnippetTrigger> snippetTriggers(bool keptOnly);

private:
    CachedStatements m_sql;
};

} // namespace tesra::store
