/*
 * Keeps and reads the memory of what was picked, and turns it into factors that lift items in a
 * ranking. The record functions add one to stored counts, keyed by query term or by application,
 * and the factor functions read those counts back, fade them by age and map them to a multiplier
 * of at least 1. Both sides share decayed, so a count fades by the same rule when read and when
 * added to. rankFactors multiplies the separate factors and caps the product.
 */
#include "data/search/personal_factors.h"

#include "data/search/query_parser.h"
#include "data/search/sql_clauses.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/item_row.h"
#include "data/store/tesra_db.h"

#include <cmath>
#include <numbers>

namespace tesra::search {
namespace {

using detail::kUidListSelect;
using detail::uidListJson;

double saturating(double weight, double value, double half) { return 1.0 + weight * value / (value + half); }

// The list arrives as one bound JSON array made by uidListJson, so the statement text stays the
// same for any number of entries, which may be terms as well as uids.
QString inList(const char* column) {
    return QString::fromLatin1(column) + QStringLiteral(" IN ") + QLatin1String(kUidListSelect);
}

// Multiplies `more` into `into`, an item without a factor so far starting at 1; factors of exactly 1 change
// nothing and add no entry.
void multiplyIn(QHash<QString, double>& into, const QHash<QString, double>& more) {
    for (auto factor = more.cbegin(); factor != more.cend(); ++factor) {
        if (factor.value() != 1.0) into[factor.key()] = into.value(factor.key(), 1.0) * factor.value();
    }
}

// Reads the decayed count of one memory row (0 without a row), then writes it back plus one, touched now.
void bump(sql::Database& db, const QString& readSql, const QString& upsertSql, const QStringList& key, qint64 now) {
    // Both statements must take the key parts as their first parameters, in the order of `key`;
    // the upsert takes the count and then the time after them.
    sql::Statement read = db.prepare(readSql);
    sql::Statement upsert = db.prepare(upsertSql);
    const int parts = int(key.size());
    for (int i = 0; i < parts; ++i) {
        read.bind(i + 1, key[i]);
        upsert.bind(i + 1, key[i]);
    }
    // The old count is faded before the new pick is added: 4 picks last touched one half-life ago
    // count as 2, so 3 is stored. One row with one time is therefore enough, without a list of
    // picks.
    const double previous = read.step() ? decayed(read.real(0), read.int64(1), now) : 0.0;
    upsert.bind(parts + 1, previous + 1.0);
    upsert.bind(parts + 2, now);
    upsert.run();
}

// A table name cannot be bound, so it is put into the text; callers pass fixed names, and the age
// limit is bound.
void prune(sql::Database& db, const QString& table, qint64 now) {
    db.prepare(QStringLiteral("DELETE FROM %1 WHERE last_at < ?1").arg(table))
        .bind(1, now - kMemoryPruneAgeSeconds)
        .run();
}

} // namespace

double decayed(double count, qint64 lastAt, qint64 now) {
    // Written as a negation so that a NaN count gives 0 too.
    if (!(count > 0.0)) return 0.0;
    // A time at or after `now`, as when the clock was set back, leaves the count as it is; the
    // formula below would make it grow.
    if (now - lastAt <= 0) return count;
    // Halves with each half-life: a count of 8 is 4 after one and 2 after two.
    return count * std::exp(double(lastAt - now) * std::numbers::ln2 / kDecayHalfLifeSeconds);
}

QHash<QString, double> useFactors(store::TesraDb& db, const QStringList& uids, qint64 now) {
    QHash<QString, double> factors;
    if (uids.isEmpty()) return factors;
    sql::Statement st =
        db.connection().prepare(QStringLiteral("SELECT uid, use_count, last_used_at FROM tesras WHERE ") +
                                inList("uid") + QStringLiteral(" AND use_count > 0"));
    st.bind(1, uidListJson(uids));
    while (st.step()) {
        const std::optional<qint64> lastUsed = st.optInt64(2);
        // A use count without a time of last use cannot be faded and counts as nothing. The item
        // then has no entry, which multiplyIn reads as a factor of 1.
        const double use = lastUsed ? decayed(st.real(1), *lastUsed, now) : 0.0;
        if (use > 0.0) factors.insert(st.text(0), saturating(0.25, use, 5.0));
    }
    return factors;
}

QHash<QString, double> queryPickFactors(store::TesraDb& db, const QString& query, const QStringList& uids, qint64 now) {
    const QStringList terms = memoryTerms(query);
    if (terms.isEmpty() || uids.isEmpty()) return {};
    sql::Statement st = db.connection().prepare(QStringLiteral("SELECT uid, count, last_at FROM query_memory WHERE ") +
                                                inList("term") + QStringLiteral(" AND ") + inList("uid"));
    st.bind(1, uidListJson(terms)).bind(2, uidListJson(uids));
    // An item picked under several of the query's terms has a row for each, added up before the
    // curve is applied: faded counts of 1 and 2 make 3, and a factor of 1.125.
    QHash<QString, double> sums;
    while (st.step())
        sums[st.text(0)] += decayed(st.real(1), st.int64(2), now);
    QHash<QString, double> factors;
    for (auto sum = sums.cbegin(); sum != sums.cend(); ++sum)
        factors.insert(sum.key(), sum.value() > 0.0 ? saturating(0.25, sum.value(), 3.0) : 1.0);
    return factors;
}

QHash<QString, double> contextFactors(store::TesraDb& db, const QString& app, const QStringList& uids, qint64 now) {
    QHash<QString, double> factors;
    if (uids.isEmpty()) return factors;
    sql::Database& connection = db.connection();
    sql::Statement picks = connection.prepare(
        QStringLiteral("SELECT key, count, last_at FROM context_memory WHERE app = ?1 AND kind = 'uid' AND ") +
        QStringLiteral("key IN (SELECT value FROM json_each(?2))"));
    picks.bind(1, app).bind(2, uidListJson(uids));
    while (picks.step()) {
        const double value = decayed(picks.real(1), picks.int64(2), now);
        if (value > 0.0) factors.insert(picks.text(0), saturating(0.15, value, 3.0));
    }

    // An application's tag counts are read once, whole, and then looked up for each tag of each
    // candidate.
    QHash<QString, double> tagValues;
    sql::Statement tags = connection.prepare(
        QStringLiteral("SELECT key, count, last_at FROM context_memory WHERE app = ?1 AND kind = 'tag'"));
    tags.bind(1, app);
    while (tags.step()) {
        const double value = decayed(tags.real(1), tags.int64(2), now);
        if (value > 0.0) tagValues.insert(tags.text(0), value);
    }
    // Without a tag count above zero no item could gain from its tags, so their rows are not read.
    if (tagValues.isEmpty()) return factors;

    sql::Statement items =
        connection.prepare(QStringLiteral("SELECT uid, tags, user_tags FROM tesras WHERE ") + inList("uid"));
    items.bind(1, uidListJson(uids));
    while (items.step()) {
        double sum = 0.0;
        for (const int column : {1, 2}) {
            // recordContextPick stores tags lower-cased, so the lookup must lower-case them as
            // well.
            for (const QString& tag : store::jsonList(items.optText(column)))
                sum += tagValues.value(tag.toLower(), 0.0);
        }
        if (sum > 0.0) {
            const QString uid = items.text(0);
            // Adds to what a direct pick in this application already gave: a pick value of 3 makes
            // 1.075, a tag sum of 5 makes 1.04, together 1.118.
            factors[uid] = factors.value(uid, 1.0) * saturating(0.08, sum, 5.0);
        }
    }
    return factors;
}

QHash<QString, double> rankFactors(store::TesraDb& db, const QStringList& uids, qint64 now, const QString& query,
                                   const std::optional<QString>& app) {
    if (uids.isEmpty()) return {};
    QHash<QString, double> factors = useFactors(db, uids, now);
    multiplyIn(factors, queryPickFactors(db, query, uids, now));
    if (app) multiplyIn(factors, contextFactors(db, *app, uids, now));
    // The cap is applied to the finished product, not to its parts. Uncapped, the four curves
    // could together come close to 1.25 × 1.25 × 1.15 × 1.08, about 1.94.
    for (double& factor : factors)
        factor = std::min(factor, kFactorCap);
    return factors;
}

void recordQueryPick(store::TesraDb& db, const QString& query, const QString& uid, qint64 now) {
    const QStringList terms = memoryTerms(query);
    if (terms.isEmpty()) return;
    sql::Database& connection = db.connection();
    sql::Transaction transaction(connection);
    const QString read = QStringLiteral("SELECT count, last_at FROM query_memory WHERE term = ?1 AND uid = ?2");
    // excluded.count is the total bump has already worked out, so a conflict replaces the stored
    // count and must not add to it.
    const QString upsert =
        QStringLiteral("INSERT INTO query_memory (term, uid, count, last_at) VALUES (?,?,?,?) "
                       "ON CONFLICT(term, uid) DO UPDATE SET count = excluded.count, last_at = excluded.last_at");
    for (const QString& term : terms)
        bump(connection, read, upsert, {term, uid}, now);
    // Rows just written carry `now` and stay; the pruning drops pairs of any query that went
    // untouched too long, in the same transaction as the new counts.
    prune(connection, QStringLiteral("query_memory"), now);
    transaction.commit();
}

void recordContextPick(store::TesraDb& db, const QString& app, const QString& uid, const QStringList& tags,
                       qint64 now) {
    sql::Database& connection = db.connection();
    sql::Transaction transaction(connection);
    const QString read =
        QStringLiteral("SELECT count, last_at FROM context_memory WHERE app = ?1 AND kind = ?2 AND key = ?3");
    const QString upsert =
        QStringLiteral("INSERT INTO context_memory (app, kind, key, count, last_at) VALUES (?,?,?,?,?) "
                       "ON CONFLICT(app, kind, key) DO UPDATE SET count = excluded.count, last_at = excluded.last_at");
    // The item and its tags share one table, told apart by `kind`; contextFactors reads them back
    // under the same two names.
    bump(connection, read, upsert, {app, QStringLiteral("uid"), uid}, now);
    // Tags past the first kTagsPerContextPick are not counted, which bounds the writes of one
    // pick.
    for (const QString& tag : tags.mid(0, kTagsPerContextPick))
        bump(connection, read, upsert, {app, QStringLiteral("tag"), tag.toLower()}, now);
    prune(connection, QStringLiteral("context_memory"), now);
    transaction.commit();
}

} // namespace tesra::search
