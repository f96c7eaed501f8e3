#include "data/search/candidate_legs.h"

#include "data/search/fts_expression.h"
#include "data/search/near_words.h"
#include "data/search/plain_bm25.h"
#include "data/search/query_parser.h"
#include "data/search/sql_clauses.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/column_weights.h"
#include "data/store/tesra_db.h"
#include "data/tagging/tag_synonyms.h"

namespace tesra::search {
namespace {

using detail::Conditions;
using detail::SqlValue;

constexpr const char* kFtsFrom = "FROM tesras_fts JOIN tesras r ON r.rowid = tesras_fts.rowid WHERE tesras_fts MATCH ?";
// Equal scores go newest first, as on the page.
const QString& ftsOrder() {
    static const QString order = QStringLiteral("ORDER BY %1(tesras_fts, %2), r.created_at DESC LIMIT ?")
                                     .arg(QLatin1String(bm25Function()), store::columnWeightsSql());
    return order;
}

// The leg scored on the index alone: only the rows that score at least as well as the limit-th best are
// joined to their items, for the creation time that orders equal scores.
const QString& ftsOnIndex() {
    static const QString sql =
        QStringLiteral("WITH f AS MATERIALIZED (SELECT rowid AS id, %1(tesras_fts, %2) AS score "
                       "FROM tesras_fts WHERE tesras_fts MATCH ?) "
                       "SELECT r.uid FROM f JOIN tesras r ON r.rowid = f.id "
                       "WHERE f.score <= coalesce((SELECT score FROM f ORDER BY score LIMIT 1 OFFSET ?), 1e308) "
                       "ORDER BY f.score, r.created_at DESC LIMIT ?")
            .arg(QLatin1String(bm25Function()), store::columnWeightsSql());
    return sql;
}

QStringList uidsOf(sql::Database& db, const QString& sql, const QList<SqlValue>& values) {
    sql::Statement statement = db.prepare(sql);
    detail::bindAll(statement, values);
    QStringList uids;
    while (statement.step())
        uids << statement.text(0);
    return uids;
}

// A full-text run: an expression FTS5 rejects finds nothing instead of failing the search.
QStringList matchedUids(sql::Database& db, const QString& sql, const QList<SqlValue>& values) {
    try {
        return uidsOf(db, sql, values);
    } catch (const sql::SqlError&) {
        return {};
    }
}

// "SELECT r.uid <from> <extra> <scope> <dates> <order>" with the values in placeholder order.
QStringList legUids(sql::Database& db, const QString& from, QList<SqlValue> values, models::Scope scope,
                    const Conditions& dates, const QString& order, int limit) {
    const QString sql = QStringLiteral("SELECT r.uid ") + from + u' ' + detail::scopeClause(scope) + u' ' +
                        dates.andClause() + u' ' + order;
    values << dates.values << SqlValue(qint64(limit));
    return matchedUids(db, sql, values);
}

constexpr const char* kTriFrom = "FROM tesras_tri JOIN tesras r ON r.rowid = tesras_tri.rowid WHERE tesras_tri MATCH ?";

// The trigram leg reads at most this many of the newest matches of its words and of its grams. Beyond that
// many matches, FTS5's bm25 gets expensive on the trigram table: it first counts the documents of every gram
// over the whole index, and a gram such as "ver" is in most items.
constexpr int kTrigramNewest = 200;

// What the trigram leg is asked for: its words (outside the quoted phrases), their expression, and which items
// may be listed at all.
struct TrigramQuery {
    QList<detail::TrigramWord> words;
    models::Scope scope = models::Scope::all;
    Conditions dates;
    // The quoted phrases, which every listed item must hold as the word index matches them.
    std::optional<QString> phrases;

    // Whether anything beyond the trigram index decides which matches may be listed.
    [[nodiscard]] bool narrowed(sql::Database& db) const {
        return scope != models::Scope::all || !dates.isEmpty() || phrases || detail::anyHeld(db);
    }
    // "FROM ... WHERE tesras_tri MATCH ?" for `matching`, and the phrase condition, with their values; the scope
    // and date conditions follow.
    [[nodiscard]] std::pair<QString, QList<SqlValue>> matchClause(const QString& matching) const {
        QString sql = QString::fromLatin1(kTriFrom);
        QList<SqlValue> values{matching};
        if (phrases) {
            sql += QStringLiteral(" AND r.rowid IN (SELECT rowid FROM tesras_fts WHERE tesras_fts MATCH ?)");
            values << *phrases;
        }
        return {sql, values};
    }
};

// How much of the query a folded trigram text holds: 1 for each whole word, else the share of its grams.
struct Coverage {
    double share = 0;
    bool wholeWord = false;
};
Coverage coverage(const QString& text, const QList<detail::TrigramWord>& words) {
    Coverage sum;
    for (const detail::TrigramWord& word : words) {
        if (text.contains(word.word)) {
            sum.share += 1.0;
            sum.wholeWord = true;
            continue;
        }
        const auto held = std::count_if(word.grams.begin(), word.grams.end(),
                                        [&](const QString& gram) { return text.contains(gram); });
        sum.share += double(held) / double(word.grams.size());
    }
    return sum;
}

struct TrigramMatch {
    QString uid;
    qint64 rowId = 0;
    double coverage = 0;
    bool wholeWord = false;
    // The part of the folded text a typo is looked for in (NearWords::kScannedChars).
    QString scanned;

    // Holds a query word or a near one: only such a match may be listed. Asked only of the matches that would
    // be listed, best first, so most of the few hundred matches never have their words compared.
    [[nodiscard]] bool heldNearly(const NearWords& near) const { return wholeWord || near.typoIn(scanned); }
};

// The newest trigram matches of `expression`, each with its coverage of the query's words; with `narrowed`, only
// items the query may list (joined to their rows), else straight from the index.
QList<TrigramMatch> newestTrigramMatches(sql::Database& db, const QString& expression, const TrigramQuery& query,
                                         bool narrowed) {
    QString sql = QStringLiteral("SELECT tesras_tri.uid, tesras_tri.body, tesras_tri.rowid ");
    QList<SqlValue> values;
    if (narrowed) {
        const auto [match, bound] = query.matchClause(expression);
        sql += match + u' ' + detail::scopeClause(query.scope) + u' ' + query.dates.andClause();
        values << bound << query.dates.values;
    } else {
        sql += QStringLiteral("FROM tesras_tri WHERE tesras_tri MATCH ?");
        values << expression;
    }
    sql += QStringLiteral(" ORDER BY tesras_tri.rowid DESC LIMIT ?");
    values << SqlValue(qint64(kTrigramNewest));
    QList<TrigramMatch> matches;
    try {
        sql::Statement statement = db.prepare(sql);
        detail::bindAll(statement, values);
        while (statement.step()) {
            const QString text = statement.text(1);
            const Coverage held = coverage(text, query.words);
            // A long text is not copied whole: a typo is looked for in its beginning only.
            matches.append({statement.text(0), statement.int64(2), held.share, held.wholeWord,
                            text.size() > NearWords::kScannedChars ? text.first(NearWords::kScannedChars) : text});
        }
    } catch (const sql::SqlError&) {
        matches.clear();
    }
    return matches;
}

// The grams are common: ranks the newest items holding a whole query word and the newest holding any gram by
// their coverage, newer first when equal. Typos and infixes still surface without scoring every item that
// shares a common gram. Lists up to `limit` of them that hold a query word nearly.
QStringList rankedByCoverage(sql::Database& db, QList<TrigramMatch> anyGram, const TrigramQuery& query,
                             const NearWords& near, bool narrowed, int limit) {
    QStringList wholeWords;
    for (const detail::TrigramWord& word : query.words)
        wholeWords << detail::ftsString(word.word);
    QList<TrigramMatch> all = newestTrigramMatches(db, wholeWords.join(QStringLiteral(" OR ")), query, narrowed);
    all << anyGram;
    std::stable_sort(all.begin(), all.end(), [](const TrigramMatch& a, const TrigramMatch& b) {
        return a.coverage != b.coverage ? a.coverage > b.coverage : a.rowId > b.rowId;
    });
    QStringList uids;
    QSet<QString> seen;
    for (const TrigramMatch& match : std::as_const(all)) {
        if (uids.size() >= limit) break;
        if (seen.contains(match.uid)) continue;
        seen.insert(match.uid);
        if (match.heldNearly(near)) uids << match.uid;
    }
    return uids;
}

// The uids that are in `kept`, in the order of `uids`.
QStringList inInputOrder(const QStringList& uids, const QStringList& kept) {
    const QSet<QString> keep(kept.begin(), kept.end());
    QStringList out;
    for (const QString& uid : uids) {
        if (keep.contains(uid)) out << uid;
    }
    return out;
}

Conditions rangeOn(const char* column, std::optional<qint64> from, std::optional<qint64> to) {
    return detail::dateConds(from, to, QString::fromLatin1(column));
}

} // namespace

QStringList ftsCandidates(store::TesraDb& db, const QString& query, models::Scope scope, std::optional<qint64> from,
                          std::optional<qint64> to) {
    const std::optional<QString> first = detail::ftsExpr(query);
    if (!first) return {};
    const Conditions dates = rangeOn("r.created_at", from, to);
    // Every full-text row is a candidate when nothing is held and neither scope nor dates narrow: rank on the
    // index alone, which carries the uid.
    const bool indexOnly = scope == models::Scope::all && dates.isEmpty() && !detail::anyHeld(db.connection());
    const auto run = [&](const QString& expression) {
        if (indexOnly) {
            return matchedUids(db.connection(), ftsOnIndex(),
                               {expression, qint64(kFtsLegLimit - 1), qint64(kFtsLegLimit)});
        }
        return legUids(db.connection(), QString::fromLatin1(kFtsFrom), {expression}, scope, dates, ftsOrder(),
                       kFtsLegLimit);
    };
    QStringList uids = run(*first);
    if (!uids.isEmpty()) return uids;
    for (const QString& retry : detail::retryLadder(query, *first)) {
        uids = run(retry);
        if (!uids.isEmpty()) return uids;
    }
    return {};
}

QStringList trigramCandidates(store::TesraDb& db, const QString& query, models::Scope scope, int limit,
                              std::optional<qint64> from, std::optional<qint64> to) {
    TrigramQuery asked{.words = detail::trigramWords(query),
                       .scope = scope,
                       .dates = rangeOn("r.created_at", from, to),
                       .phrases = detail::phrasesExpr(query)};
    const std::optional<QString> expression = detail::trigramExpr(asked.words);
    if (!expression) return {};
    const NearWords near(asked.words);
    sql::Database& connection = db.connection();
    // The newest matches on the index alone tell whether the grams are common, and serve as the any-gram
    // candidates when nothing else narrows the leg.
    QList<TrigramMatch> newest = newestTrigramMatches(connection, *expression, asked, false);
    if (newest.size() < kTrigramNewest) {
        // These are all the matches: rank those the query may list by bm25, keeping the ones that hold a query
        // word nearly.
        QHash<QString, const TrigramMatch*> byUid;
        for (const TrigramMatch& match : std::as_const(newest))
            byUid.insert(match.uid, &match);
        const auto [match, values] = asked.matchClause(*expression);
        QStringList uids;
        for (const QString& uid :
             legUids(connection, match, values, scope, asked.dates,
                     QStringLiteral("ORDER BY bm25(tesras_tri), r.created_at DESC LIMIT ?"), kTrigramNewest)) {
            if (uids.size() >= limit) break;
            const TrigramMatch* found = byUid.value(uid);
            if (found && found->heldNearly(near)) uids << uid;
        }
        return uids;
    }
    const bool narrowed = asked.narrowed(connection);
    if (narrowed) newest = newestTrigramMatches(connection, *expression, asked, true);
    return rankedByCoverage(connection, newest, asked, near, narrowed, limit);
}

QStringList tagIntentCandidates(store::TesraDb& db, const QString& query, models::Scope scope,
                                std::optional<qint64> from, std::optional<qint64> to) {
    const QString text = query.trimmed();
    if (text.contains(u'"')) return {};
    QStringList intents;
    QStringList rest;
    for (const QString& word : queryTerms(text)) {
        const std::optional<QString> tag = tagging::tagIntentOf(word);
        if (!tag) {
            rest << word;
        } else if (!intents.contains(*tag) && intents.size() < 2) {
            intents << *tag;
        }
    }
    if (intents.isEmpty()) return {};

    const Conditions tags = detail::tagConditions(intents);
    const QString anyTag = u'(' + tags.sql.join(QStringLiteral(" OR ")) + u')';
    const Conditions dates = rangeOn("r.created_at", from, to);
    if (rest.isEmpty()) {
        return legUids(db.connection(), QStringLiteral("FROM tesras r WHERE ") + anyTag, tags.values, scope, dates,
                       QStringLiteral("ORDER BY r.created_at DESC LIMIT ?"), kTagIntentLegLimit);
    }
    const auto run = [&](bool any) {
        QList<SqlValue> values{detail::prefixTermsExpr(rest, any)};
        values << tags.values;
        return legUids(db.connection(), QString::fromLatin1(kFtsFrom) + QStringLiteral(" AND ") + anyTag, values, scope,
                       dates, ftsOrder(), kTagIntentLegLimit);
    };
    QStringList uids = run(false);
    if (uids.isEmpty() && rest.size() >= 2) uids = run(true);
    return uids;
}

QStringList byRecency(store::TesraDb& db, const QStringList& uids) {
    if (uids.isEmpty()) return {};
    return uidsOf(db.connection(),
                  QStringLiteral("SELECT uid FROM tesras WHERE uid IN ") + QLatin1String(detail::kUidListSelect) +
                      QStringLiteral(" ORDER BY created_at DESC"),
                  {detail::uidListJson(uids)});
}

QSet<QString> promotedUids(store::TesraDb& db) {
    const QStringList uids =
        uidsOf(db.connection(), QStringLiteral("SELECT uid FROM tesras WHERE promoted = 1 AND held_by IS NULL"), {});
    return QSet<QString>(uids.begin(), uids.end());
}

QStringList filterByDate(store::TesraDb& db, const QStringList& uids, std::optional<qint64> from,
                         std::optional<qint64> to) {
    if ((!from && !to) || uids.isEmpty()) return uids;
    const Conditions dates = rangeOn("created_at", from, to);
    QList<SqlValue> values{detail::uidListJson(uids)};
    values << dates.values;
    return inInputOrder(uids, uidsOf(db.connection(),
                                     QStringLiteral("SELECT uid FROM tesras WHERE uid IN ") +
                                         QLatin1String(detail::kUidListSelect) + u' ' + dates.andClause(),
                                     values));
}

QStringList holdingPhrases(store::TesraDb& db, const QStringList& uids, const QString& query) {
    const std::optional<QString> phrases = detail::phrasesExpr(query);
    if (!phrases || uids.isEmpty()) return uids;
    // A phrase FTS5 cannot match lists nothing rather than items that may not hold it.
    return inInputOrder(uids, matchedUids(db.connection(),
                                          QStringLiteral("SELECT uid FROM tesras WHERE uid IN ") +
                                              QLatin1String(detail::kUidListSelect) +
                                              QStringLiteral(" AND rowid IN (SELECT rowid FROM tesras_fts "
                                                             "WHERE tesras_fts MATCH ?)"),
                                          {detail::uidListJson(uids), *phrases}));
}

} // namespace tesra::search
