/*
 * Keeps the tag_vocab table, where each spelling has its own count and vector and names the
 * canonical tag it belongs to. Emissions add to the spelling's own row, and totals per canonical
 * tag are summed when read, so changing a canonical link moves no counts. Reconciling changes
 * those links and then rewrites the items' automatic tags to match, with the index rebuild in the
 * same savepoint.
 */
#include "data/store/tags/tag_vocabulary.h"

#include "data/sqlite/statement.h"
#include "data/store/item_row.h"
#include "data/store/savepoint.h"
#include "data/store/tesra_db.h"
#include "data/store/vectors/float_blob.h"

namespace tesra::store {
namespace {

// A canonical tag stays provisional until it was emitted this often in all its spellings.
constexpr int kSettledEmissions = 2;

// Reads tag, count, dim and vec from columns 0 to 3.
TagVocabRow vocabRowFrom(const sql::Statement& row) {
    TagVocabRow vocabRow{.tag = row.text(0), .count = row.int64(1)};
    const qint64 dim = row.int64(2);
    // A row recorded without a vector has dim 0 and a null blob; either one leaves vec empty.
    if (dim != 0 && !row.isNull(3)) vocabRow.vec = doublesFromBlob(row.blob(3), dim);
    return vocabRow;
}

QList<TagVocabRow> vocabRows(sql::Statement& statement) {
    QList<TagVocabRow> rows;
    while (statement.step())
        rows.append(vocabRowFrom(statement));
    return rows;
}

} // namespace

TagVocabulary::TagVocabulary(TesraDb& store) : m_store(store), m_sql(store.connection()) {}

void TagVocabulary::recordTagEmissions(const QStringList& tags, const QHash<QString, QString>& canonical,
                                       const QHash<QString, QList<double>>& vectors) {
    if (tags.isEmpty()) return;
    Savepoint write(m_sql.db());
    auto insert = m_sql("INSERT INTO tag_vocab (tag, canonical, count, dim, vec) VALUES (?1, ?2, 1, ?3, ?4) "
                        "ON CONFLICT(tag) DO UPDATE SET count = count + 1");
    // A tag repeated in the list is counted each time: for a new tag "a", ["a", "a"] inserts the
    // row with count 1 and then raises it to 2.
    for (const QString& tag : tags) {
        insert->bind(1, tag).bind(2, canonical.value(tag, tag));
        const auto vector = vectors.constFind(tag);
        if (vector != vectors.constEnd())
            insert->bind(3, qint64(vector->size())).bind(4, floatBlob(*vector));
        else
            insert->bind(3, 0).bind(4, nullptr);
        insert->run();
    }
    write.release();
}

QList<TagVocabRow> TagVocabulary::tagVocabAll() {
    auto st = m_sql("SELECT tag, COALESCE(count, 0), COALESCE(dim, 0), vec FROM tag_vocab ORDER BY rowid");
    return vocabRows(*st);
}

QList<TagVocabRow> TagVocabulary::tagVocabReps() {
    // With cat counted 3 times and cats, whose canonical tag is cat, counted twice, the one row
    // returned is cat with 5.
    auto st = m_sql("SELECT v.tag, COALESCE((SELECT SUM(w.count) FROM tag_vocab w WHERE w.canonical = v.tag), 0), "
                    "COALESCE(v.dim, 0), v.vec FROM tag_vocab v WHERE v.tag = v.canonical ORDER BY v.rowid");
    return vocabRows(*st);
}

QSet<QString> TagVocabulary::provisionalTags() {
    // The sum runs over the whole group: cat and cats emitted once each under cat total 2, so cat
    // is no longer provisional.
    auto st = m_sql("SELECT canonical, SUM(count) AS total FROM tag_vocab GROUP BY canonical HAVING total < ?1");
    st->bind(1, kSettledEmissions);
    QSet<QString> tags;
    while (st->step())
        tags.insert(st->text(0));
    return tags;
}

int TagVocabulary::applyTagReconcile(const QHash<QString, QString>& canonicalByTag) {
    // Holds just the entries that change a tag. They decide whether there is work at all and drive
    // the rewriting of the items.
    QHash<QString, QString> merges;
    for (auto it = canonicalByTag.cbegin(); it != canonicalByTag.cend(); ++it)
        if (it.key() != it.value()) merges.insert(it.key(), it.value());
    if (merges.isEmpty()) return 0;

    Savepoint write(m_sql.db());
    auto point = m_sql("UPDATE tag_vocab SET canonical = ?1 WHERE tag = ?2");
    // Runs over the full map rather than merges, so identity entries also reset their tag's
    // canonical link.
    for (auto it = canonicalByTag.cbegin(); it != canonicalByTag.cend(); ++it)
        point->bind(1, it.value()).bind(2, it.key()).run();

    QList<std::pair<QString, QStringList>> changed;
    {
        auto st = m_sql("SELECT uid, tags FROM tesras WHERE tags IS NOT NULL");
        while (st->step()) {
            QStringList tags;
            bool merged = false;
            for (const QString& tag : jsonList(st->optText(1))) {
                // Each tag is looked up once, by exact spelling, and the result is not looked up
                // again: with a to b and b to c, an item's a becomes b.
                const auto target = merges.constFind(tag);
                merged = merged || target != merges.constEnd();
                const QString kept = target != merges.constEnd() ? *target : tag;
                // Two spellings on one item can end in the same tag: with cats merged into cat,
                // ["cats", "cat", "pet"] becomes ["cat", "pet"].
                if (!tags.contains(kept)) tags.append(kept);
            }
            // Lists without a merged tag are left as stored, even if the loop dropped a duplicate
            // from its copy.
            if (merged) changed.append({st->text(0), tags});
        }
    } // the reading statement must be done before the index tables are dropped below
    auto update = m_sql("UPDATE tesras SET tags = ?1 WHERE uid = ?2");
    for (const auto& [uid, tags] : changed)
        update->bind(1, json::write(json::Value(tags))).bind(2, uid).run();
    // Must follow the item updates, since it indexes the new tags, and precede the release, so a
    // failure undoes both.
    if (!changed.isEmpty()) m_store.reindexAll();
    write.release();
    return int(changed.size());
}

} // namespace tesra::store
