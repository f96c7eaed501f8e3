#include "data/store/ranking/prefix_ranking.h"

#include "data/sqlite/database.h"
#include "data/store/ranking/prefix_words.h"
#include "data/store/ranking/row_lengths.h"

#include <algorithm>

// What PrefixRanking learns between reads: the terms queries met unknown, then the next keystroke's likely terms.
namespace tesra::store {

void PrefixRanking::want(const QString& term, const std::vector<double>& weights) {
    std::erase_if(m_wanted, [&term](const Wanted& wanted) { return wanted.term == term; });
    m_wanted.insert(m_wanted.begin(), Wanted{.term = term, .weights = weights});
    if (m_wanted.size() > kMaxWanted) m_wanted.pop_back();
}

void PrefixRanking::guessAfter(const QString& term, const std::vector<double>& weights) {
    if (m_guess && m_guess->term == term && m_guess->weights == weights) return;
    // Only the guesses at one word are kept: those at the word typed before that were not asked for go.
    for (auto it = m_prefixes.begin(); it != m_prefixes.end();)
        it = it->asked == 0 ? m_prefixes.erase(it) : std::next(it);
    m_guess = Guess{.term = term, .weights = weights, .next = std::nullopt};
}

void PrefixRanking::learnWanted(sql::Database& db) {
    if (m_wanted.empty()) {
        learnGuess(db);
        return;
    }
    const Wanted next = m_wanted.front();
    const auto bounds = logBounds(db);
    if (!bounds) {
        m_wanted.clear();
        return;
    }
    m_lengths.sync(db.handle());
    // Stopped by a read, the term stays first in line; learnt or found unfit, it is done.
    learnNow(db, next.term, next.weights, *bounds);
    std::erase_if(m_wanted, [&next](const Wanted& wanted) { return wanted.term == next.term; });
}

void PrefixRanking::learnNow(sql::Database& db, const QString& term, const std::vector<double>& weights,
                             std::pair<qint64, qint64> bounds) {
    // One that a known prefix's rows give is had from those, without a walk.
    const bool known = m_prefixes.contains(term) && bringUp(db, term, weights, bounds, false) == Known::yes;
    if (known) return;
    const std::optional<Narrowing> narrowing = narrowingOf(db, term, weights, bounds);
    if (!narrowing || !learnNarrowed(term, *narrowing)) (void)bringUp(db, term, weights, bounds, true);
}

void PrefixRanking::learnGuess(sql::Database& db) {
    if (!m_guess) return;
    const auto bounds = logBounds(db);
    if (!bounds) {
        m_guess.reset();
        return;
    }
    if (!m_guess->next) {
        const TermStems* known = stems(db.handle());
        m_guess->next = known ? PrefixWords::extensionsOf(db, *known, m_guess->term) : QStringList();
    }
    QStringList& next = *m_guess->next;
    while (!next.isEmpty() && knows(next.front(), m_guess->weights))
        next.removeFirst();
    // A guess never pushes out a term that was asked for: short of room for one as large as the word it extends,
    // guessing stops.
    qint64 total = 0;
    for (const Prefix& prefix : std::as_const(m_prefixes))
        total += prefix.cells.rowCount();
    const auto typed = m_prefixes.constFind(m_guess->term);
    if (next.isEmpty() || total + (typed == m_prefixes.cend() ? 0 : typed->cells.rowCount()) > kRowBudget) {
        m_guess.reset();
        return;
    }
    m_lengths.sync(db.handle());
    // Stopped by a read, the extension stays first in line.
    learnNow(db, next.front(), m_guess->weights, *bounds);
    // Not asked for yet: the first to go beyond the budget.
    if (const auto learnt = m_prefixes.find(next.front()); learnt != m_prefixes.end()) learnt->asked = 0;
    next.removeFirst();
}

} // namespace tesra::store
