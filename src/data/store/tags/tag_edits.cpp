/*
 * Rewrites the tag lists stored as JSON in the item rows and keeps the list of suppressed tags
 * beside them. Renaming and deleting differ only in the function they pass to editTag, which finds
 * the candidate rows, applies that function to each whole list, records the suppression and
 * refreshes the item's index row. All the writes of one edit share a savepoint, so lists,
 * suppressions and index change together.
 */
#include "data/store/tags/tag_edits.h"

#include "data/sqlite/statement.h"
#include "data/store/item_row.h"
#include "data/store/savepoint.h"
#include "data/store/tag_pattern.h"
#include "data/store/tesra_db.h"

#include <algorithm>

namespace tesra::store {
namespace {

// Gives the one form suppressed tags are read and stored in: ["B", "a", "b"] becomes ["b", "a"].
QStringList lowerDistinct(const QStringList& tags) {
    QStringList result;
    for (const QString& tag : tags) {
        const QString lower = tag.toLower();
        if (!result.contains(lower)) result.append(lower);
    }
    return result;
}

bool sameTag(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

} // namespace

TagEdits::TagEdits(TesraDb& store) : m_store(store), m_sql(store.connection()) {}

QStringList TagEdits::suppressedTags(const QString& uid) {
    auto st = m_sql("SELECT suppressed_tags FROM tesras WHERE uid = ?1");
    st->bind(1, uid);
    if (!st->step()) return {};
    return lowerDistinct(jsonList(st->optText(0)));
}

void TagEdits::setSuppressedTags(const QString& uid, const QStringList& tags) {
    const QStringList stored = lowerDistinct(tags);
    // Stays unset for an empty list, so the column holds no value rather than the text "[]".
    std::optional<QString> column;
    if (!stored.isEmpty()) column = json::write(json::Value(stored));
    m_sql("UPDATE tesras SET suppressed_tags = ?1 WHERE uid = ?2")->bind(1, column).bind(2, uid).run();
}

int TagEdits::editTag(const QString& tag, bool userTags, bool suppress,
                      const std::function<QStringList(const QStringList&)>& edit) {
    // The bound pattern finds the tag as a whole JSON string whatever its characters ('%', '_', quotes,
    // non-ASCII letters); each row is still checked exactly below.
    const char* select = userTags ? "SELECT uid, user_tags, suppressed_tags FROM tesras WHERE held_by IS NULL "
                                    "AND lower(user_tags) LIKE ?1 ESCAPE '\\'"
                                  : "SELECT uid, tags, suppressed_tags FROM tesras WHERE held_by IS NULL "
                                    "AND lower(tags) LIKE ?1 ESCAPE '\\'";
    struct Row {
        QString uid;
        QStringList tags;
        QStringList suppressed;
    };
    // The matches are collected first, so the select is finished before the loop below updates the
    // table it reads.
    QList<Row> rows;
    {
        auto st = m_sql(select);
        st->bind(1, tagLike(tag));
        while (st->step())
            rows.append({st->text(0), jsonList(st->optText(1)), jsonList(st->optText(2))});
    }

    Savepoint write(m_sql.db());
    auto update = m_sql(userTags ? "UPDATE tesras SET user_tags = ?1 WHERE uid = ?2"
                                 : "UPDATE tesras SET tags = ?1 WHERE uid = ?2");
    int changed = 0;
    for (const Row& row : rows) {
        if (std::none_of(row.tags.cbegin(), row.tags.cend(), [&](const QString& t) { return sameTag(t, tag); }))
            continue;
        // The edit gets the complete list, not just the matching tag, and its result replaces the
        // column, so it must return the tags to keep as well.
        update->bind(1, json::write(json::Value(edit(row.tags)))).bind(2, row.uid).run();
        const QString lower = tag.toLower();
        // The suppressed list was read lower-cased or not, as stored, and is compared with the
        // lower-cased tag; setSuppressedTags lowers and dedupes whatever is written.
        if (suppress && !row.suppressed.contains(lower))
            setSuppressedTags(row.uid, QStringList(row.suppressed) << lower);
        // Comes after the row's updates and inside the savepoint, so the index row is rebuilt from
        // the new tags and rolls back with them.
        m_store.reindexFts(row.uid);
        ++changed;
    }
    write.release();
    return changed;
}

int TagEdits::renameTag(const QString& oldTag, const QString& newTag, bool userTags) {
    // Renaming the automatic tag "Draft" to "draft" suppresses nothing; renaming it to "note", or
    // to the empty text, suppresses "draft".
    const bool suppress = !userTags && !sameTag(oldTag, newTag);
    return editTag(oldTag, userTags, suppress, [&](const QStringList& tags) {
        QStringList renamed;
        for (const QString& tag : tags) {
            const QString next = sameTag(tag, oldTag) ? newTag : tag;
            // Renaming a to c in ["A", "b", "c"] gives ["c", "b"]: the new name takes the first
            // place and its later copy is dropped. An empty new name is skipped, which is how a
            // rename deletes.
            if (!next.isEmpty() && !renamed.contains(next)) renamed.append(next);
        }
        return renamed;
    });
}

int TagEdits::deleteTag(const QString& tag, bool userTags) {
    return editTag(tag, userTags, !userTags, [&](const QStringList& tags) {
        QStringList kept;
        for (const QString& t : tags)
            if (!sameTag(t, tag)) kept.append(t);
        return kept;
    });
}

} // namespace tesra::store
