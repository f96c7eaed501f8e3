#pragma once

#include "data/store/cached_statements.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace tesra::store {

class TesraDb;

// Tag edits across all items, and the automatic tags a user removed from an item (suppressed tags), which
// enrichment must not bring back. Held items are never touched. Edits change neither updated_at nor the
// sync queue: the repository decides what follows.
class TagEdits {
public:
    // The store must outlive this object and stay where it is.
    explicit TagEdits(TesraDb& store);

    // Lower-cased; empty when the item does not exist or has none.
    [[nodiscard]] QStringList suppressedTags(const QString& uid);
    // Stores the tags lower-cased, each once in first-seen order; an empty list stores none.
    void setSuppressedTags(const QString& uid, const QStringList& tags);

    // Renames `oldTag` (ignoring letter case) to `newTag` in the user tags (`userTags`) or the automatic tags
    // of every unheld item. Renaming onto a tag the item already has merges them; renaming to the empty text
    // deletes. An automatic tag renamed to another word is suppressed on the item; a change of letter case
    // only is not. Returns the number of items changed. One transaction with the index rows; errors roll back
    // and pass on.
    int renameTag(const QString& oldTag, const QString& newTag, bool userTags);
    // Removes the tag (ignoring letter case) the same way; a removed automatic tag is suppressed.
    int deleteTag(const QString& tag, bool userTags);

private:
    // Applies `edit` to the tag list of every unheld item holding `tag`; `suppress` adds the lower-cased tag
    // to the suppressed tags of each changed item.
    int editTag(const QString& tag, bool userTags, bool suppress,
                const std::function<QStringList(const QStringList&)>& edit);

    TesraDb& m_store;
    CachedStatements m_sql;
};

} // namespace tesra::store
