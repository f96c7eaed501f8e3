#include "data/search/query_page.h"

#include "data/search/fts_expression.h"
#include "data/search/newest_of_tie.h"
#include "data/search/plain_bm25.h"
#include "data/search/query_parser.h"
#include "data/search/sql_clauses.h"
#include "data/sqlite/statement.h"
#include "data/store/item_row.h"
#include "data/store/ranking/column_weights.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"
#include "data/store/tally/item_tally.h"
#include "data/store/tesra_db.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <vector>

namespace tesra::search {
namespace {

using detail::Conditions;
using detail::SqlValue;

Q_LOGGING_CATEGORY(lcQuery, "tesra.search")

// The store's tesra_bm25 scores exactly as FTS5's bm25() and costs far less when most items match. Equal
// scores go newest first, and items of one second last inserted first.
const QString& bm25Order() {
    static const QString order = QStringLiteral("%1(tesras_fts, %2), r.created_at DESC, r.rowid DESC")
                                     .arg(QLatin1String(bm25Function()), store::columnWeightsSql());
    return order;
}

// A tie at the cut of more rows than this is narrowed to its newest rows before their creation times are read.
constexpr qsizetype kLargeTie = 64;

// The words (and as many exclusions) the substring search looks for; the rest of a longer text is ignored.
constexpr qsizetype kMaxSubstringWords = 64;

// A letter, digit or private-use character: what the full-text tokenizer keeps in a token.
bool holdsIndexedCharacter(QStringView text) {
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        if (QChar::isLetterOrNumber(c) || category == QChar::Other_PrivateUse) return true;
    }
    return false;
}

using store::item_row::ItemForm;

// The item columns under the alias r, in the order item_row::itemFrom reads them.
const QString& itemColumns(ItemForm form) {
    static const QString whole = store::item_row::columns(ItemForm::whole, QStringLiteral("r."));
    static const QString listed = store::item_row::columns(ItemForm::listed, QStringLiteral("r."));
    return form == ItemForm::listed ? listed : whole;
}

// The word as the columns are compared with it: SQLite's lower() folds ASCII letters only, so only those are
// folded here too, and any other character must match as it is.
QString containsNeedle(const QString& word) {
    QString needle = word;
    for (QChar& c : needle)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    return needle;
}

// instr() rather than LIKE: LIKE stops reading a text at its first NUL character, so a copied text holding one
// could not be found by anything after it.
QString substringGroup(bool negated) {
    static const QString group = [] {
        QStringList tests;
        for (const char* column : {"content", "title", "preview", "filename", "note"})
            tests << QStringLiteral("instr(lower(coalesce(r.%1,'')), ?) > 0").arg(QLatin1String(column));
        return u'(' + tests.join(QStringLiteral(" OR ")) + u')';
    }();
    return negated ? QStringLiteral("NOT ") + group : group;
}

// Rowids as one bound JSON array, read back by json_each.
QString rowListJson(const QList<qint64>& rows) {
    QString json(u'[');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0) json += u',';
        json += QString::number(rows[i]);
    }
    return json + u']';
}

// One translation of a typed query, run either for a page of items or for their count.
class QueryRun {
public:
    struct Result {
        QList<models::Tesra> items;
        qint64 count = 0;
        // A page that counted its matches on the way.
        bool counted = false;
    };

    QueryRun(sql::Database& db, const QString& query, models::Scope scope, std::optional<int> limit,
             std::optional<qint64> from, std::optional<qint64> to, ItemForm form = ItemForm::whole)
        : m_db(db), m_form(form), m_parsed(parseQuery(query)), m_scope(scope), m_limit(limit),
          m_dates(detail::dateConds(from, to, QStringLiteral("r.created_at"))) {
        for (const QueryFilter& filter : m_parsed.applied()) {
            const FilterCondition condition = filterCondition(filter);
            m_filters.add(condition.sql, {condition.values.begin(), condition.values.end()});
        }
    }

    Result run(bool byRelevance, bool oldestFirst) {
        m_byRelevance = byRelevance;
        m_direction = oldestFirst ? QStringLiteral("ASC") : QStringLiteral("DESC");
        if (m_parsed.residual.isEmpty()) return filtersOnly();
        const std::optional<QString> expression = detail::ftsExpr(m_parsed.residual);
        // Exclusions alone mean nothing to match against; with filters, the filters decide by themselves.
        if (!expression) return m_filters.isEmpty() ? Result{} : filtersOnly();
        // The index keeps only letters and digits: a query of emoji or other symbols is found in the texts.
        if (!seeksIndexedCharacters()) return substring();
        try {
            return withRetries(*expression);
        } catch (const sql::SqlError& e) {
            // An interrupted search was called off by its caller: it is not answered another way.
            if (e.isInterrupt()) throw;
            return substring();
        }
    }

private:
    [[nodiscard]] bool counting() const { return !m_limit; }
    [[nodiscard]] bool hasHits(const Result& result) const {
        return counting() ? result.count > 0 : !result.items.isEmpty();
    }

    Result withRetries(const QString& first) {
        Result result = fullText(first);
        if (hasHits(result)) return result;
        for (const QString& retry : detail::retryLadder(m_parsed.residual, first)) {
            Result retried = fullText(retry);
            if (hasHits(retried)) return retried;
        }
        return result;
    }

    Result fullText(const QString& expression) {
        if (indexIsTheAnswer()) {
            // Every full-text row is a row to show: count without visiting the items, and rank on the index
            // alone, visiting only the items that can make the page.
            if (counting())
                return collect(QStringLiteral("SELECT COUNT(*) AS n FROM tesras_fts WHERE tesras_fts MATCH ?"),
                               {expression});
            if (m_byRelevance && *m_limit > 0 && !plainBm25Forced()) return rankedOnIndex(expression);
        }
        const QString order = m_byRelevance ? bm25Order() : QStringLiteral("r.created_at ") + m_direction;
        // An item's index rows share the rowid of its item row: joining on it is a direct lookup per match.
        return execute(QStringLiteral("FROM tesras_fts JOIN tesras r ON r.rowid = tesras_fts.rowid "
                                      "WHERE tesras_fts MATCH ?"),
                       {expression}, order);
    }

    // The page by relevance, scored once on the index: only the rows that are among the limit best when
    // the index reaches them are joined to their items (the final best all are, with every row tied with the
    // last of them), and ties at the cut still go newest first.
    Result rankedOnIndex(const QString& expression) {
        // Savepoint: one snapshot for the ranking and the items it names.
        store::Savepoint snapshot(m_db);
        if (std::optional<Result> page = rankedFromMemory(expression)) {
            snapshot.release();
            return std::move(*page);
        }
        const QString sql =
            QStringLiteral("SELECT %1 FROM (SELECT rowid AS id, tesra_bm25_best(tesras_fts, ?, %2) AS score "
                           "FROM tesras_fts WHERE tesras_fts MATCH ?) f "
                           "JOIN tesras r ON r.rowid = f.id WHERE f.score IS NOT NULL AND r.held_by IS NULL "
                           "ORDER BY f.score, r.created_at DESC, r.rowid DESC LIMIT ?")
                .arg(itemColumns(m_form), store::columnWeightsSql());
        // Every match passes through tesra_bm25_best, which counts them: the page's count comes with it.
        (void)store::WordRank::takeRowsSeen(m_db);
        Result page = collect(sql, {qint64(*m_limit), expression, qint64(*m_limit)});
        // Ran to its end: a walk that met no row saw none.
        page.count = store::WordRank::takeRowsSeen(m_db).value_or(0);
        page.counted = true;
        snapshot.release();
        return page;
    }

    // The same page from the store's memory of typed prefixes, which walks only the rows that can make it:
    // the best rows with every row tied at the cut, put in the page's order by their items' creation times.
    // None when the memory does not rank the expression, or when a ranked row has no item (the statement
    // above then leaves it out and goes on to the next).
    std::optional<Result> rankedFromMemory(const QString& expression) {
        const std::optional<store::RankedRows> best =
            store::WordRank::rankPrefix(m_db, expression, store::columnWeights(), *m_limit);
        if (!best) return std::nullopt;
        Result page{.items = {}, .count = best->matches, .counted = true};
        if (best->rows.empty()) return page;
        struct Placed {
            double score;
            qint64 createdAt;
            qint64 row;
        };
        QHash<qint64, double> scores;
        scores.reserve(qsizetype(best->rows.size()));
        for (const store::PhraseCells::Ranked& ranked : best->rows)
            scores.insert(qint64(ranked.row), ranked.score);
        keepNewestOfTie(scores);
        std::vector<Placed> placed;
        placed.reserve(size_t(scores.size()));
        sql::Statement times = m_db.prepare(QStringLiteral("SELECT rowid, created_at FROM tesras WHERE rowid IN "
                                                           "(SELECT value FROM json_each(?1))"));
        times.bind(1, rowListJson(scores.keys()));
        while (times.step())
            placed.push_back({scores.value(times.int64(0)), times.int64(1), times.int64(0)});
        if (placed.size() != size_t(scores.size())) return std::nullopt;
        const size_t shown = std::min(placed.size(), size_t(*m_limit));
        std::partial_sort(placed.begin(), placed.begin() + qsizetype(shown), placed.end(),
                          [](const Placed& a, const Placed& b) {
                              if (a.score != b.score) return a.score < b.score;
                              return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.row > b.row;
                          });
        QList<qint64> rows;
        QHash<qint64, qsizetype> position;
        for (size_t i = 0; i < shown; ++i) {
            position.insert(placed[i].row, qsizetype(i));
            rows << placed[i].row;
        }
        sql::Statement items = m_db.prepare(QStringLiteral("SELECT r.rowid, %1 FROM tesras r WHERE r.rowid IN "
                                                           "(SELECT value FROM json_each(?1))")
                                                .arg(itemColumns(m_form)));
        items.bind(1, rowListJson(rows));
        page.items.resize(qsizetype(shown));
        while (items.step())
            page.items[position.value(items.int64(0))] = store::item_row::itemFrom(items, 1, m_form, m_db);
        return page;
    }

    // Of a large tie at the cut, only the rows that can show stay: the newest of them.
    void keepNewestOfTie(QHash<qint64, double>& scores) {
        if (scores.size() <= kLargeTie) return;
        const double cut = *std::max_element(scores.cbegin(), scores.cend());
        QSet<qint64> tied;
        for (auto it = scores.cbegin(); it != scores.cend(); ++it) {
            if (it.value() == cut) tied.insert(it.key());
        }
        const qsizetype better = scores.size() - tied.size();
        if (tied.size() <= kLargeTie || better >= *m_limit || tied.size() <= *m_limit - better) return;
        const std::optional<std::vector<qint64>> newest = detail::newestOfTie(m_db, tied, size_t(*m_limit - better));
        if (!newest) return;
        for (const qint64 row : *newest)
            tied.remove(row);
        for (const qint64 row : std::as_const(tied))
            scores.remove(row);
    }

    // Nothing held, all items, no filter and no date: the query's rows are exactly its full-text rows.
    bool indexIsTheAnswer() {
        if (!m_indexIsTheAnswer) {
            m_indexIsTheAnswer =
                m_scope == models::Scope::all && m_filters.isEmpty() && m_dates.isEmpty() && !detail::anyHeld(m_db);
        }
        return *m_indexIsTheAnswer;
    }

    Result filtersOnly() {
        // The count of a blank query is the number of items of the scope, which the store keeps current.
        if (counting() && m_filters.isEmpty() && m_dates.isEmpty()) {
            const store::ItemTotals totals = store::ItemTally::read(m_db);
            return Result{.count = m_scope == models::Scope::vault ? totals.keptUnheld : totals.unheld};
        }
        return execute(QStringLiteral("FROM tesras r WHERE 1"), {}, QStringLiteral("r.created_at ") + m_direction);
    }

    [[nodiscard]] bool seeksIndexedCharacters() const {
        const QStringList sought = queryPhrases(m_parsed.residual) + queryTerms(withoutPhrases(m_parsed.residual));
        return std::any_of(sought.begin(), sought.end(),
                           [](const QString& text) { return holdsIndexedCharacter(text); });
    }

    // Never throws an SQLite error: a query too large even for this (a long paste) finds nothing.
    Result substring() {
        try {
            return substringMatches();
        } catch (const sql::SqlError& e) {
            qCWarning(lcQuery) << "substring search failed:" << e.what();
            return {};
        }
    }

    Result substringMatches() {
        QStringList words = queryTerms(m_parsed.residual);
        if (words.isEmpty()) words << m_parsed.residual.toLower();
        // One group per word: a paste of thousands of words would exceed SQLite's expression depth.
        words.removeDuplicates();
        words = words.mid(0, kMaxSubstringWords);
        QStringList groups;
        QList<SqlValue> patterns;
        const auto addGroup = [&](const QString& word, bool negated) {
            groups << substringGroup(negated);
            for (int i = 0; i < 5; ++i)
                patterns << containsNeedle(word);
        };
        for (const QString& word : std::as_const(words))
            addGroup(word, false);
        for (const QString& word : negTerms(m_parsed.residual).mid(0, kMaxSubstringWords))
            addGroup(word, true);
        return execute(QStringLiteral("FROM tesras r WHERE ") + groups.join(QStringLiteral(" AND ")), patterns,
                       QStringLiteral("r.created_at ") + m_direction);
    }

    // SELECT the items or their count, FROM and WHERE as given (with `leading` bound to its placeholders), then
    // the scope, filter and date conditions, the order and the page.
    Result execute(const QString& fromWhere, const QList<SqlValue>& leading, const QString& order) {
        QString sql = QStringLiteral("SELECT ") + (counting() ? QStringLiteral("COUNT(*) AS n") : itemColumns(m_form));
        sql += u' ' + fromWhere + u' ' + detail::scopeClause(m_scope);
        QList<SqlValue> values = leading;
        for (const Conditions* conditions : {&m_filters, &m_dates}) {
            if (conditions->isEmpty()) continue;
            sql += u' ' + conditions->andClause();
            values << conditions->values;
        }
        // A count needs neither order nor page, and ordering by bm25 would only cost time.
        if (!counting()) {
            sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ? OFFSET ?");
            values << SqlValue(qint64(*m_limit)) << SqlValue(qint64(0));
        }
        return collect(sql, values);
    }

    // Runs a statement that selects either item columns or one count.
    Result collect(const QString& sql, const QList<SqlValue>& values) {
        sql::Statement statement = m_db.prepare(sql);
        detail::bindAll(statement, values);
        Result result;
        if (counting()) {
            if (statement.step()) result.count = statement.optInt64(0).value_or(0);
            return result;
        }
        while (statement.step())
            result.items << store::item_row::itemFrom(statement, 0, m_form, m_db);
        return result;
    }

    sql::Database& m_db;
    ItemForm m_form;
    ParsedQuery m_parsed;
    models::Scope m_scope;
    std::optional<int> m_limit;
    Conditions m_dates;
    Conditions m_filters; // tag conditions, then kind conditions
    bool m_byRelevance = false;
    QString m_direction;
    std::optional<bool> m_indexIsTheAnswer;
};

} // namespace

QList<models::Tesra> queryPage(store::TesraDb& db, const QString& query, models::Scope scope, int limit,
                               bool byRelevance, std::optional<qint64> from, std::optional<qint64> to,
                               bool oldestFirst) {
    return QueryRun(db.connection(), query, scope, std::max(limit, 0), from, to).run(byRelevance, oldestFirst).items;
}

int countMatching(store::TesraDb& db, const QString& query, models::Scope scope, std::optional<qint64> from,
                  std::optional<qint64> to) {
    return int(QueryRun(db.connection(), query, scope, std::nullopt, from, to).run(false, false).count);
}

PageAndCount pageAndCount(store::TesraDb& db, const QString& query, models::Scope scope, int limit, bool byRelevance,
                          std::optional<qint64> from, std::optional<qint64> to, bool oldestFirst, ItemForm form) {
    auto page =
        QueryRun(db.connection(), query, scope, std::max(limit, 0), from, to, form).run(byRelevance, oldestFirst);
    const int count = page.counted ? int(page.count) : countMatching(db, query, scope, from, to);
    return {.items = std::move(page.items), .count = count};
}

const std::vector<double>& relevanceWeights() { return store::columnWeights(); }

} // namespace tesra::search
