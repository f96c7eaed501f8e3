#include "data/repo/results/tag_lookup.h"

#include "data/sqlite/sql_error.h"
#include "data/sqlite/statement.h"
#include "data/store/tag_pattern.h"
#include "data/store/tesra_db.h"

#include <algorithm>
#include <optional>

namespace tesra::repo {

namespace {

constexpr int kUidsWithTagLimit = 50;
constexpr int kSnippetLimit = 200;

// Past this many index hits the tag is common, and the store's own lookup, which walks the items newest first
// and stops at its limit, finds them sooner than sorting every hit.
constexpr int kRareTagHits = 2'000;

// ?1 the index expression, ?2 kept only, ?3 and ?4 the whole-tag pattern, ?5 the limit.
QString taggedQuery(const char* columns) {
    return QStringLiteral("SELECT ") + QString::fromLatin1(columns) +
           QStringLiteral(" FROM tesras_fts JOIN tesras r ON r.rowid = tesras_fts.rowid WHERE tesras_fts MATCH ?1 "
                          "AND r.held_by IS NULL AND (?2 = 0 OR r.promoted = 1) "
                          "AND (lower(r.tags) LIKE ?3 ESCAPE '\\' OR lower(r.user_tags) LIKE ?4 ESCAPE '\\') "
                          "ORDER BY r.created_at DESC LIMIT ?5");
}

bool isRare(sql::Database& db, const QString& phrase) {
    sql::Statement count = db.prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM tesras_fts "
                                                     "WHERE tesras_fts MATCH ?1 LIMIT ?2)"));
    count.bind(1, phrase).bind(2, kRareTagHits + 1);
    return count.step() && count.int64(0) <= kRareTagHits;
}

// The tag's words as one phrase in the tag column; none when it has no word to look for.
std::optional<QString> tagPhrase(const QString& tag) {
    if (std::none_of(tag.begin(), tag.end(), [](QChar c) { return c.isLetterOrNumber(); })) return std::nullopt;
    QString quoted = tag;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return QStringLiteral("tags : \"") + quoted + u'"';
}

// Runs the lookup through the index; none when the tag is common or cannot be looked up there.
template <typename Row>
std::optional<QList<Row>> throughIndex(store::TesraDb& db, const char* columns, const QString& tag, bool keptOnly,
                                       int limit, Row (*read)(sql::Statement&)) {
    const auto phrase = tagPhrase(tag);
    if (!phrase) return std::nullopt;
    try {
        sql::Database& connection = db.connection();
        if (!isRare(connection, *phrase)) return std::nullopt;
        sql::Statement st = connection.prepare(taggedQuery(columns));
        const QString pattern = store::tagLike(tag);
        st.bind(1, *phrase).bind(2, keptOnly).bind(3, pattern).bind(4, pattern).bind(5, limit);
        QList<Row> rows;
        while (st.step())
            rows.append(read(st));
        return rows;
    } catch (const sql::SqlError&) {
        return std::nullopt;
    }
}

QString readUid(sql::Statement& st) { return st.text(0); }

store::SnippetTrigger readTrigger(sql::Statement& st) {
    QString label = st.optText(1).value_or(QString()).trimmed();
    if (label.isEmpty()) label = st.optText(2).value_or(QString()).trimmed();
    return {st.text(0), label};
}

} // namespace

QStringList TagLookup::uidsWithTag(const QString& tag, bool keptOnly) {
    if (auto uids = throughIndex(m_db, "r.uid", tag, keptOnly, kUidsWithTagLimit, &readUid)) return *uids;
    return store::TagCounts(m_db).uidsWithTag(tag, keptOnly);
}

QList<store::SnippetTrigger> TagLookup::snippetTriggers(bool keptOnly) {
    const QString tag = QStringLiteral("snippet");
    if (auto triggers = throughIndex(m_db, "r.uid, r.title, r.preview", tag, keptOnly, kSnippetLimit, &readTrigger))
        return *triggers;
    return store::TagCounts(m_db).snippetTriggers(keptOnly);
}

} // namespace tesra::repo
