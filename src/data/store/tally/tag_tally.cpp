#include "data/store/tally/tag_tally.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/savepoint.h"
#include "util/json/json_value.h"

namespace tesra::store {
namespace {

// A tag list column read as the stored lists are: anything but a JSON array is an empty list, and only its
// texts are tags.
QByteArray listOf(const char* row, const char* column) {
    const QByteArray value = QByteArray(row) + '.' + column;
    return "json_each(CASE WHEN json_valid(" + value + ") AND json_type(" + value + ") = 'array' THEN " + value +
           " ELSE '[]' END)";
}

// The distinct lower-cased tags of either list of `row` (NEW or OLD), as the column "tag".
QByteArray tagsOf(const char* row) {
    return "SELECT lower(value) AS tag FROM " + listOf(row, "tags") +
           " WHERE type = 'text' UNION SELECT lower(value) FROM " + listOf(row, "user_tags") + " WHERE type = 'text'";
}

QByteArray countIn(const char* row) {
    return QByteArray("INSERT INTO tag_tally (tag, kept, items) SELECT tag, ") + row + ".promoted != 0, 1 FROM (" +
           tagsOf(row) + ") WHERE " + row + ".held_by IS NULL ON CONFLICT (tag, kept) DO UPDATE SET items = items + 1;";
}

QByteArray countOut(const char* row) {
    return QByteArray("UPDATE tag_tally SET items = items - 1 WHERE ") + row + ".held_by IS NULL AND kept = (" + row +
           ".promoted != 0) AND tag IN (" + tagsOf(row) + ");";
}

QByteArray createSql() {
    QByteArray sql = "CREATE TABLE tag_tally (tag TEXT NOT NULL, kept INTEGER NOT NULL, items INTEGER NOT NULL, "
                     "PRIMARY KEY (tag, kept)) WITHOUT ROWID;";
    sql += "CREATE TRIGGER tag_tally_insert AFTER INSERT ON tesras BEGIN " + countIn("NEW") + " END;";
    sql += "CREATE TRIGGER tag_tally_delete AFTER DELETE ON tesras BEGIN " + countOut("OLD") + " END;";
    // An upsert rewrites every column; only a change of the lists, the kept flag or being held moves counts.
    sql += "CREATE TRIGGER tag_tally_update AFTER UPDATE OF tags, user_tags, promoted, held_by ON tesras "
           "WHEN OLD.tags IS NOT NEW.tags OR OLD.user_tags IS NOT NEW.user_tags "
           "OR (OLD.promoted != 0) != (NEW.promoted != 0) OR (OLD.held_by IS NULL) != (NEW.held_by IS NULL) BEGIN " +
           countOut("OLD") + countIn("NEW") + " END;";
    // The items already stored: each (item, tag) once, whichever list holds it.
    const auto tagRows = [](const char* column) {
        return "SELECT r.rowid, r.promoted != 0 AS kept, lower(j.value) AS tag FROM tesras r, " + listOf("r", column) +
               " j WHERE r.held_by IS NULL AND j.type = 'text'";
    };
    sql += "INSERT INTO tag_tally (tag, kept, items) SELECT tag, kept, COUNT(*) FROM (" + tagRows("tags") + " UNION " +
           tagRows("user_tags") + ") GROUP BY tag, kept;";
    return sql;
}

bool installed(sql::Database& db) {
    sql::Statement st =
        db.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'tag_tally'"));
    return st.step();
}

} // namespace

void TagTally::install(sql::Database& db) {
    if (installed(db)) return;
    Savepoint scope(db);
    db.exec(QString::fromLatin1(createSql()));
    scope.release();
}

QHash<QString, int> TagTally::counts(sql::Database& db, const QStringList& tags, bool keptOnly) {
    QHash<QString, int> counts;
    if (tags.isEmpty()) return counts;
    QStringList lowered;
    lowered.reserve(tags.size());
    for (const QString& tag : tags)
        lowered.append(tag.toLower());
    sql::Statement st = db.prepare(QStringLiteral(
        "SELECT tag, SUM(items) FROM tag_tally WHERE tag IN (SELECT value FROM json_each(?1)) AND (?2 = 0 OR kept = 1) "
        "GROUP BY tag HAVING SUM(items) > 0"));
    st.bind(1, json::write(json::Value(lowered))).bind(2, keptOnly);
    QHash<QString, int> byLowered;
    while (st.step())
        byLowered.insert(st.text(0), st.int32(1));
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (const auto found = byLowered.constFind(lowered[i]); found != byLowered.constEnd())
            counts.insert(tags[i], *found);
    }
    return counts;
}

} // namespace tesra::store
