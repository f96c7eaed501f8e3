#include "data/store/ranking/prefix_ranking.h"

#include "data/sqlite/database.h"
#include "data/sqlite/sql_error.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/prefix_words.h"
#include "data/store/ranking/row_lengths.h"
#include "data/store/ranking/term_walk.h"

#include <sqlite3.h>

#include <limits>
#include <utility>

namespace tesra::store {
namespace {

// A longer literal is not a word being typed: it is left to the statement.
constexpr qsizetype kMaxLiteral = 64;
// Prefixes of at most this many letters have an index of their own, where a single row is found by a seek; a
// longer one is merged from the lists of every word it starts on each read, whatever rows the read asks for.
constexpr qsizetype kIndexedLetters = 2;

// An AND of more words than this is left to the statement.
constexpr qsizetype kMaxTerms = 4;

// Below this many rows rewritten since a prefix was last asked for, each is looked up again on its own;
// beyond it (or beyond a 64th of the prefix's rows) the prefix is read again whole, which costs less.
constexpr size_t kFewChanges = 256;

bool isAsciiLetterOrDigit(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

bool PrefixRanking::serves(QStringView expression) {
    // "x"*, "server"* or "docs.python.org/3/l"*: the quote, the text, the closing quote and the star.
    const qsizetype length = expression.size() - 3;
    if (length < 1 || length > kMaxLiteral || !expression.startsWith(u'"') || !expression.endsWith(u"\"*"))
        return false;
    return !expression.mid(1, length).contains(u'"');
}

bool PrefixRanking::isIndexedPrefix(QStringView expression) {
    const qsizetype letters = expression.size() - 3;
    if (!serves(expression) || letters > kIndexedLetters) return false;
    const QStringView inner = expression.mid(1, letters);
    return std::all_of(inner.begin(), inner.end(), isAsciiLetterOrDigit);
}

std::optional<std::pair<qint64, qint64>> PrefixRanking::logBounds(sql::Database& db) {
    try {
        sql::Statement bounds = db.prepare(QStringLiteral("SELECT min(seq), max(seq) FROM index_changes"));
        bounds.step();
        return std::pair{bounds.optInt64(0).value_or(0), bounds.optInt64(1).value_or(0)};
    } catch (const sql::SqlError& e) {
        // Without the log nothing could be kept current: queries rank every match instead.
        if (e.isInterrupt()) throw;
        return std::nullopt;
    }
}

std::optional<QStringList> PrefixRanking::termsOf(QStringView expression) {
    QStringList terms;
    for (qsizetype at = 0;;) {
        if (at >= expression.size() || expression[at] != u'"') return std::nullopt;
        const qsizetype close = expression.indexOf(u'"', at + 1);
        if (close < 0 || close + 1 >= expression.size() || expression[close + 1] != u'*') return std::nullopt;
        const QStringView term = expression.mid(at, close + 2 - at);
        if (!serves(term) || terms.size() == kMaxTerms) return std::nullopt;
        terms << term.toString();
        at = close + 2;
        if (at == expression.size()) return terms;
        if (!expression.mid(at).startsWith(u" AND ")) return std::nullopt;
        at += 5;
    }
}

PrefixRanking::Known PrefixRanking::bringUp(sql::Database& db, const QString& term, const std::vector<double>& weights,
                                            std::pair<qint64, qint64> bounds, bool learn) {
    auto known = m_prefixes.find(term);
    try {
        if (known != m_prefixes.end() &&
            (known->weights != weights || !catchUp(db, term, *known, bounds.first, bounds.second))) {
            m_prefixes.erase(known);
            known = m_prefixes.end();
        }
        if (known == m_prefixes.end()) {
            if (!learn) return Known::no;
            known = this->learn(db, term, weights, bounds.second);
        }
    } catch (...) {
        // Stopped halfway (an interrupt): the cells may miss rows, so they are learnt again.
        m_prefixes.remove(term);
        throw;
    }
    if (known == m_prefixes.end()) return Known::unfit;
    known->asked = ++m_asked;
    return Known::yes;
}

QHash<QString, PrefixRanking::Prefix>::iterator PrefixRanking::learn(sql::Database& db, const QString& expression,
                                                                     const std::vector<double>& weights, qint64 last) {
    // One walk that only gathers each row's hit count and length: no score, no order, no second walk to count
    // the rows for the idf, which the cells know once they hold every row.
    std::pmr::vector<PhraseCells::Hit> hits(&m_scratch);
    TermWalk collector{.weights = &weights, .hits = &hits, .roomForAll = true};
    ++m_walks;
    if (!walk(db, expression, collector)) return m_prefixes.end();
    Prefix prefix{.weights = weights,
                  .seen = last,
                  .totals = collector.totals(),
                  .weightlessTokens = collector.weightlessTokens,
                  .version = ++m_versions};
    if (const TermStems* known = stems(db.handle())) {
        const QList<QByteArray> tokens = known->tokensOf(expression);
        if (tokens.size() == 1) prefix.token = tokens.front();
    }
    for (const PhraseCells::Hit& hit : hits)
        prefix.highestRow = std::max(prefix.highestRow, hit.row);
    prefix.cells = packLearnt(hits);
    m_prefixes.insert(expression, std::move(prefix));
    keepWithinBudget(expression);
    return m_prefixes.find(expression);
}

bool PrefixRanking::walk(sql::Database& db, const QString& term, TermWalk& into) {
    const TermStems* known = stems(db.handle());
    const std::optional<QString> words =
        known && into.weights ? PrefixWords::of(db, *known, term, *into.weights) : std::nullopt;
    into.words = words.has_value();
    return read(db, QStringLiteral("SELECT tesra_phrase_rows(tesras_fts) FROM tesras_fts WHERE tesras_fts MATCH ?1"),
                words.value_or(term), into);
}

bool PrefixRanking::read(sql::Database& db, const QString& sql, const QString& expression, TermWalk& into,
                         std::initializer_list<qint64> rows) {
    sql::Statement statement = db.prepare(sql);
    statement.bind(1, expression);
    int at = 2;
    for (const qint64 row : rows)
        statement.bind(at++, row);
    // Only for the length of this read, however it ends.
    m_collecting = &into;
    struct Collecting {
        TermWalk*& slot;
        ~Collecting() { slot = nullptr; }
    } const collecting{m_collecting};
    while (statement.step()) {
    }
    return !into.unfit;
}

bool PrefixRanking::catchUp(sql::Database& db, const QString& expression, Prefix& prefix, qint64 first, qint64 last) {
    if (last == prefix.seen) return true;
    // The log was cleared or no longer reaches back to what the prefix holds.
    if (last < prefix.seen || first > prefix.seen + 1) return false;
    std::vector<quint32> changed;
    {
        sql::Statement log = db.prepare(QStringLiteral("SELECT DISTINCT row FROM index_changes WHERE seq > ?1"));
        log.bind(1, prefix.seen);
        while (log.step()) {
            // No row: the whole index was written again.
            const std::optional<qint64> row = log.optInt64(0);
            if (!row || *row < 0 || *row > std::numeric_limits<quint32>::max()) return false;
            changed.push_back(quint32(*row));
        }
    }
    if (changed.size() > std::max<size_t>(kFewChanges, size_t(prefix.cells.rowCount() / 64))) return false;
    prefix.version = ++m_versions;
    // Rows above any the prefix held are new: there is nothing of them to take out.
    std::vector<quint32> old;
    for (const quint32 row : changed) {
        if (row <= prefix.highestRow) old.push_back(row);
    }
    prefix.cells.remove(old);
    std::pmr::vector<PhraseCells::Hit> hits;
    TermWalk collector{.weights = &prefix.weights, .hits = &hits};
    if (isIndexedPrefix(expression)) {
        const QString oneRow = QStringLiteral(
            "SELECT tesra_phrase_rows(tesras_fts) FROM tesras_fts WHERE tesras_fts MATCH ?1 AND rowid = ?2");
        for (const quint32 row : changed) {
            if (!read(db, oneRow, expression, collector, {qint64(row)})) return false;
        }
    } else if (!changed.empty()) {
        // Each read merges the lists of every word the prefix starts: one read over the span of the changed
        // rows, keeping those of them it meets.
        std::sort(changed.begin(), changed.end());
        if (!read(db,
                  QStringLiteral("SELECT tesra_phrase_rows(tesras_fts) FROM tesras_fts WHERE tesras_fts MATCH ?1 "
                                 "AND rowid BETWEEN ?2 AND ?3"),
                  expression, collector, {qint64(changed.front()), qint64(changed.back())}))
            return false;
        std::erase_if(hits, [&changed](const PhraseCells::Hit& hit) {
            return !std::binary_search(changed.begin(), changed.end(), hit.row);
        });
    }
    for (const PhraseCells::Hit& hit : hits) {
        prefix.cells.add(hit);
        prefix.highestRow = std::max(prefix.highestRow, hit.row);
    }
    // The index's totals moved with the rows; any row of the prefix shows them.
    TermWalk totals = collector;
    if (!totals.totalsRead) {
        totals = TermWalk{.weights = &prefix.weights};
        read(db,
             QStringLiteral("SELECT tesra_phrase_rows(tesras_fts) FROM tesras_fts WHERE tesras_fts MATCH ?1 LIMIT 1"),
             expression, totals);
    }
    prefix.totals = totals.totals();
    prefix.weightlessTokens = totals.weightlessTokens;
    prefix.seen = last;
    return true;
}

void PrefixRanking::collect(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx) {
    sqlite3_result_null(ctx);
    if (!m_collecting) {
        sqlite3_result_error(ctx, "tesra_phrase_rows runs only inside the prefix memory's own reads", -1);
        return;
    }
    m_collecting->take(api, fts, ctx, m_lengths);
}

const TermStems* PrefixRanking::stems(sqlite3* db) {
    if (!m_stemsTried) {
        m_stemsTried = true;
        m_stems = TermStems::of(db);
    }
    return m_stems.get();
}

void PrefixRanking::keepWithinBudget(const QString& term) {
    const auto learnt = m_prefixes.constFind(term);
    if (learnt != m_prefixes.cend() && !learnt->token.isEmpty() && !m_byToken.contains(learnt->token, term))
        m_byToken.insert(learnt->token, term);
    qint64 total = 0;
    for (const Prefix& prefix : std::as_const(m_prefixes))
        total += prefix.cells.rowCount();
    // Bounded in terms, so this walk over them costs as little after a million words typed as after ten.
    while (total > kRowBudget || m_prefixes.size() > kMaxKnown) {
        auto oldest = m_prefixes.end();
        for (auto it = m_prefixes.begin(); it != m_prefixes.end(); ++it) {
            if (it.key() != term && (oldest == m_prefixes.end() || it->asked < oldest->asked)) oldest = it;
        }
        if (oldest == m_prefixes.end()) break;
        total -= oldest->cells.rowCount();
        m_guessed.remove(oldest.key());
        m_prefixes.erase(oldest);
    }
    if (m_byToken.size() > 2 * m_prefixes.size() + 64) {
        m_byToken.clear();
        for (auto it = m_prefixes.cbegin(); it != m_prefixes.cend(); ++it)
            if (!it->token.isEmpty()) m_byToken.insert(it->token, it.key());
    }
}

PhraseCells PrefixRanking::packLearnt(std::span<const PhraseCells::Hit> hits) {
    return PhraseCells::of(hits, m_scratch, [this] { giveWay(); });
}

void PrefixRanking::giveWay() const {
    if (m_readWaiting && m_readWaiting())
        throw sql::SqlError(SQLITE_INTERRUPT, SQLITE_INTERRUPT, QStringLiteral("a read waits"));
}

} // namespace tesra::store
