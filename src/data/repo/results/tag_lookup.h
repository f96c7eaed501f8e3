#pragma once

#include "data/store/tags/tag_counts.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

// The tag lookups hybrid ranking makes on every query. TagCounts walks the items newest first until it has
// enough, which is quick for a common tag but tests every item for a rare one (a third of a second over
// 100,000 items). A rare tag is therefore looked up in the tag column of the word index, which narrows the
// items to those whose tag text holds the tag's words, and the same whole-tag test as TagCounts then decides.
// Common tags, and tags without a word character (nothing to look up in the index), go to TagCounts.
class TagLookup {
public:
    explicit TagLookup(store::TesraDb& db) : m_db(db) {}

    // At most 50 unheld items carrying the tag (kept ones with `keptOnly`), newest first.
    [[nodiscard]] QStringList uidsWithTag(const QString& tag, bool keptOnly);
    // The items tagged "snippet", newest first, at most 200.
    [[nodiscard]] QList<store::SnippetTrigger> snippetTriggers(bool keptOnly);

private:
    store::TesraDb& m_db;
};

} // namespace tesra::repo
