#include "data/store/ranking/prefix_ranking.h"

#include "data/sqlite/database.h"
#include "data/store/ranking/narrower_prefix.h"
#include "data/store/ranking/page_candidates.h"
#include "data/store/ranking/phrase_join.h"
#include "data/store/ranking/row_lengths.h"
#include "data/store/ranking/term_walk.h"

#include <algorithm>

// The pages PrefixRanking answers: from the memory, or by a walk of a term it does not know yet.
namespace tesra::store {

namespace {

// As tesra_bm25 sums one phrase: the same operations on the same values.
auto scoreOfOne(double idf, const bm25::Totals& totals) {
    return [idf, totals](double f, qint32 d) {
        double sum = 0.0;
        sum += bm25::share(idf, f, double(d), totals);
        return -1.0 * sum;
    };
}

// The fewest letters of a known prefix's token that a longer prefix is ranked from.
constexpr qsizetype kNarrowedFrom = 2;

bool sameTotals(const bm25::Totals& a, const bm25::Totals& b) { return a.rows == b.rows && a.avgdl == b.avgdl; }

} // namespace

std::optional<RankedRows> PrefixRanking::best(sql::Database& db, const QString& expression,
                                              const std::vector<double>& weights, int limit, bool learn) {
    const std::optional<QStringList> terms = termsOf(expression);
    if (!terms) return std::nullopt;
    const auto bounds = logBounds(db);
    if (!bounds) return std::nullopt;
    // Token counts for the rows read below, as of this snapshot.
    m_lengths.sync(db.handle());
    std::vector<bool> known;
    for (const QString& term : *terms) {
        const Known k = bringUp(db, term, weights, *bounds, learn);
        if (k == Known::unfit) return std::nullopt;
        known.push_back(k == Known::yes);
    }
    // A typed query: the next keystroke likely extends its last word.
    if (!learn) typed(*terms, weights);
    if (!learn && terms->size() == 1) typedPhrase(terms->front(), weights);
    // Learning one term may have dropped another beyond the budget of rows: then the statement ranks the query.
    for (size_t i = 0; i < known.size(); ++i) {
        if (known[i] && !m_prefixes.contains((*terms)[qsizetype(i)])) return std::nullopt;
    }
    if (terms->size() > 1) return keptOrJoined(db, *terms, known, weights, limit, *bounds);
    if (!known.front()) {
        if (auto narrowed = bestNarrowed(db, terms->front(), weights, limit, *bounds)) return narrowed;
        if (!learnExtended(db, terms->front(), weights, *bounds))
            return bestUnknown(db, terms->front(), weights, limit);
    }
    const Prefix& prefix = *m_prefixes.constFind(terms->front());
    RankedRows ranked{.rows = {}, .matches = prefix.cells.rowCount()};
    if (ranked.matches == 0) return ranked;
    ranked.rows = prefix.cells.best(limit, scoreOfOne(bm25::idf(prefix.totals, ranked.matches), prefix.totals));
    return ranked;
}

QString PrefixRanking::longestKnownStart(const QByteArray& token, const std::vector<double>& weights) const {
    // One lookup per length of the token rather than a look at every known term.
    for (qsizetype length = token.size(); length >= kNarrowedFrom; --length) {
        const QByteArray start = token.left(length);
        for (auto it = m_byToken.constFind(start); it != m_byToken.cend() && it.key() == start; ++it) {
            const auto known = m_prefixes.constFind(it.value());
            if (known != m_prefixes.cend() && known->token == start && known->weights == weights) return it.value();
        }
    }
    return {};
}

std::optional<PrefixRanking::Narrowing> PrefixRanking::narrowingOf(sql::Database& db, const QString& term,
                                                                   const std::vector<double>& weights,
                                                                   std::pair<qint64, qint64> bounds) {
    const TermStems* known = stems(db.handle());
    const QList<QByteArray> tokens = known ? known->tokensOf(term) : QList<QByteArray>();
    if (tokens.size() != 1) return std::nullopt;
    // The known prefix of the longest token the term's starts with. One of one letter starts so many words that the
    // next letter leaves out most of their hits ("se" of "s"): not worth looking at them to find out.
    const QString shorter = longestKnownStart(tokens.front(), weights);
    if (shorter.isEmpty() || bringUp(db, shorter, weights, bounds, false) != Known::yes) return std::nullopt;
    const Prefix& parent = *m_prefixes.constFind(shorter);
    // Reading a hit from the vocabulary costs about what walking a row of the term costs, and the shorter prefix's
    // rows cost little to go through: while the words left out hold at most an eighth of the shorter prefix's rows,
    // the longer has several times as many rows to walk as there are hits to take out ("tim" of "ti" leaves out
    // "ticket" and "tire"). Finding out costs a count of at most that many rows; beyond, the term is walked.
    std::optional<NarrowerPrefix> narrower = NarrowerPrefix::of(
        db, parent.token, tokens.front(), weights, parent.weightlessTokens, parent.cells.rowCount() / 8 + 32);
    if (!narrower) return std::nullopt;
    return Narrowing{.shorter = shorter, .token = tokens.front(), .narrower = std::move(*narrower)};
}

bool PrefixRanking::learnNarrowed(const QString& term, const Narrowing& narrowing) {
    const auto parent = m_prefixes.constFind(narrowing.shorter);
    if (parent == m_prefixes.cend()) return false;
    ++m_narrowings;
    Prefix prefix{.weights = parent->weights,
                  .seen = parent->seen,
                  .totals = parent->totals,
                  .token = narrowing.token,
                  .weightlessTokens = parent->weightlessTokens,
                  .version = ++m_versions};
    std::pmr::vector<PhraseCells::Hit> hits(&m_scratch);
    // At most the shorter prefix's rows: room for them all at once, so no growing copies the rows already kept.
    hits.reserve(size_t(parent->cells.rowCount()));
    parent->cells.forEachRow([&](quint32 row, double f, qint32 d) {
        const double count = narrowing.narrower.countIn(row, f);
        if (count <= 0) return;
        hits.push_back({.row = row, .f = count, .d = d});
        prefix.highestRow = std::max(prefix.highestRow, row);
    });
    prefix.cells = packLearnt(hits);
    prefix.asked = ++m_asked;
    m_prefixes.insert(term, std::move(prefix));
    keepWithinBudget(term);
    return m_prefixes.contains(term);
}

std::optional<RankedRows> PrefixRanking::bestNarrowed(sql::Database& db, const QString& term,
                                                      const std::vector<double>& weights, int limit,
                                                      std::pair<qint64, qint64> bounds) {
    const std::optional<Narrowing> narrowing = narrowingOf(db, term, weights, bounds);
    if (!narrowing) return std::nullopt;
    ++m_narrowings;
    const Prefix& parent = *m_prefixes.constFind(narrowing->shorter);
    PageCandidates page(limit);
    qint64 matches = 0;
    parent.cells.forEachRow([&](quint32 row, double f, qint32 d) {
        const double count = narrowing->narrower.countIn(row, f);
        if (count <= 0) return;
        ++matches;
        page.offer({.row = row, .f = count, .d = d}, parent.totals);
    });
    m_wanted.want(term, weights);
    RankedRows ranked{.rows = {}, .matches = matches};
    if (matches == 0 || limit <= 0) return ranked;
    ranked.rows =
        PhraseCells::of(page.take()).best(limit, scoreOfOne(bm25::idf(parent.totals, matches), parent.totals));
    return ranked;
}

std::optional<RankedRows> PrefixRanking::bestUnknown(sql::Database& db, const QString& term,
                                                     const std::vector<double>& weights, int limit) {
    PageCandidates page(limit);
    TermWalk walk{.weights = &weights, .page = &page};
    if (!this->walk(db, term, walk)) return std::nullopt;
    m_wanted.want(term, weights);
    RankedRows ranked{.rows = {}, .matches = walk.matched};
    if (ranked.matches == 0 || limit <= 0) return ranked;
    const bm25::Totals totals = walk.totals();
    ranked.rows = PhraseCells::of(page.take()).best(limit, scoreOfOne(bm25::idf(totals, walk.matched), totals));
    return ranked;
}

std::optional<RankedRows> PrefixRanking::keptOrJoined(sql::Database& db, const QStringList& terms,
                                                      const std::vector<bool>& known,
                                                      const std::vector<double>& weights, int limit,
                                                      std::pair<qint64, qint64> bounds) {
    if (std::find(known.begin(), known.end(), false) != known.end())
        return bestOfAnd(db, terms, known, weights, limit, bounds);
    std::vector<quint64> versions;
    for (const QString& term : terms)
        versions.push_back(m_prefixes.constFind(term)->version);
    KeptAndPages::Query query{.terms = terms, .weights = weights, .limit = limit, .versions = std::move(versions)};
    if (const RankedRows* kept = m_keptAnds.find(query)) return *kept;
    std::optional<RankedRows> joined = bestOfAnd(db, terms, known, weights, limit, bounds);
    if (joined) m_keptAnds.keep(std::move(query), *joined);
    return joined;
}

std::optional<RankedRows> PrefixRanking::bestOfAnd(sql::Database& db, const QStringList& terms,
                                                   const std::vector<bool>& known, const std::vector<double>& weights,
                                                   int limit, std::pair<qint64, qint64> bounds) {
    if (std::find(known.begin(), known.end(), true) == known.end()) {
        // With no term known, one is learnt first: a term had from a known prefix's rows costs far less than a
        // walk; else the longest term (likely the rarest). The others are weighed once it is known.
        std::vector<bool> now = known;
        for (size_t i = 0; i < known.size(); ++i) {
            const std::optional<Narrowing> narrowing = narrowingOf(db, terms[qsizetype(i)], weights, bounds);
            if (!narrowing) continue;
            if (!learnNarrowed(terms[qsizetype(i)], *narrowing)) return std::nullopt;
            now[i] = true;
            return bestOfAnd(db, terms, now, weights, limit, bounds);
        }
        const auto longest = std::max_element(terms.begin(), terms.end(),
                                              [](const QString& a, const QString& b) { return a.size() < b.size(); });
        if (bringUp(db, *longest, weights, bounds, true) != Known::yes) return std::nullopt;
        now[size_t(longest - terms.begin())] = true;
        return bestOfAnd(db, terms, now, weights, limit, bounds);
    }
    // Terms not known that extend known prefixes take their hit counts from those (brought up to date first: the
    // memory's entries may move while it changes).
    std::vector<std::optional<Narrowing>> narrowings(known.size());
    for (size_t i = 0; i < known.size(); ++i) {
        if (!known[i]) narrowings[i] = narrowingOf(db, terms[qsizetype(i)], weights, bounds);
    }
    // The known term of fewest rows leads.
    const Prefix* lead = nullptr;
    size_t leadAt = 0;
    for (size_t i = 0; i < known.size(); ++i) {
        const Prefix* part = known[i] ? &*m_prefixes.constFind(terms[qsizetype(i)]) : nullptr;
        if (part && (!lead || part->cells.rowCount() < lead->cells.rowCount())) {
            lead = part;
            leadAt = i;
        }
    }
    // A term without rows read no totals: nothing matches all of them.
    if (lead->cells.rowCount() == 0) return RankedRows{};
    const bm25::Totals totals = lead->totals;
    PhraseJoin join(lead->cells, lead->version, size_t(terms.size()), m_joinScratch);
    std::vector<double> idf(size_t(terms.size()));
    for (size_t p = 0; p < idf.size(); ++p) {
        const QString& term = terms[qsizetype(p)];
        if (known[p]) {
            const Prefix& part = *m_prefixes.constFind(term);
            if (part.cells.rowCount() == 0) return RankedRows{};
            // Every term was brought to this snapshot; the totals they hold are the index's now.
            if (!sameTotals(part.totals, totals)) return std::nullopt;
            if (p == leadAt)
                join.markLead(p);
            else
                join.markAll(p, part.cells);
            idf[p] = bm25::idf(totals, part.cells.rowCount());
            continue;
        }
        m_wanted.want(term, weights);
        if (narrowings[p]) {
            const auto parent = m_prefixes.constFind(narrowings[p]->shorter);
            if (parent == m_prefixes.cend() || !sameTotals(parent->totals, totals)) return std::nullopt;
            ++m_narrowings;
            qint64 matched = 0;
            parent->cells.forEachRow([&](quint32 row, double f, qint32) {
                const double count = narrowings[p]->narrower.countIn(row, f);
                if (count <= 0) return;
                ++matched;
                if (join.leads(row)) join.mark(p, row, count);
            });
            if (matched == 0) return RankedRows{};
            idf[p] = bm25::idf(totals, matched);
            continue;
        }
        TermWalk walk{.weights = &weights, .join = &join, .phrase = p};
        if (!this->walk(db, term, walk)) return std::nullopt;
        if (walk.matched == 0) return RankedRows{};
        if (!sameTotals(walk.totals(), totals)) return std::nullopt;
        idf[p] = bm25::idf(totals, walk.matched);
    }
    PhraseJoin::Best best = join.best(idf, totals, limit);
    return RankedRows{.rows = std::move(best.rows), .matches = best.matches};
}

void PrefixRanking::learnWanted(sql::Database& db) {
    if (m_wanted.empty()) return;
    const WantedQueue::Wanted next = *m_wanted.next();
    const auto bounds = logBounds(db);
    if (!bounds) {
        m_wanted.clear();
        return;
    }
    m_lengths.sync(db.handle());
    // Stopped by a read, the term stays first in line; learnt or found unfit, it is done. One that a known prefix's
    // rows give is had from those, without a walk.
    const bool known =
        m_prefixes.contains(next.term) && bringUp(db, next.term, next.weights, *bounds, false) == Known::yes;
    if (!known) {
        const std::optional<Narrowing> narrowing = narrowingOf(db, next.term, next.weights, *bounds);
        if ((!narrowing || !learnNarrowed(next.term, *narrowing)) &&
            !learnExtended(db, next.term, next.weights, *bounds))
            (void)bringUp(db, next.term, next.weights, *bounds, true);
    }
    m_wanted.done(next.term);
}

} // namespace tesra::store
