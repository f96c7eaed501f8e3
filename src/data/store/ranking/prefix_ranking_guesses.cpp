#include "data/store/ranking/prefix_ranking.h"

#include "data/sqlite/database.h"
#include "data/store/ranking/prefix_words.h"

#include <algorithm>

// What PrefixRanking learns between reads once no term waits: the next keystroke's likely terms.
namespace tesra::store {

void PrefixRanking::typed(const QStringList& terms, const std::vector<double>& weights) {
    // Asked for now: no longer a guess.
    for (const QString& term : terms)
        m_guessed.remove(term);
    const QString& last = terms.back();
    if (m_guess && m_guess->term == last && m_guess->weights == weights) return;
    // Only the guesses at one word are kept: those at the word typed before that were not asked for go.
    for (const QString& guessed : std::as_const(m_guessed))
        m_prefixes.remove(guessed);
    m_guessed.clear();
    m_guess = Guess{.term = last, .weights = weights, .next = std::nullopt, .alone = terms.size() == 1};
}

void PrefixRanking::learnGuess(sql::Database& db) {
    if (!m_guess) return;
    const auto bounds = logBounds(db);
    if (!bounds) {
        m_guess.reset();
        return;
    }
    if (m_guess->alone) {
        m_guess->alone = false;
        // At most a quarter of the index: a word in more rows is seldom the one of fewest rows in an AND.
        const auto word = m_prefixes.constFind(m_guess->term);
        if (word != m_prefixes.cend() && word->weights == m_guess->weights &&
            double(word->cells.rowCount()) <= word->totals.rows / 4)
            PhraseJoin::place(word->cells, word->version, m_joinScratch, [this] { giveWay(); });
        return;
    }
    if (!m_guess->next) {
        const TermStems* known = stems(db.handle());
        m_guess->next = known ? PrefixWords::extensionsOf(db, *known, m_guess->term) : QStringList();
    }
    QStringList& next = *m_guess->next;
    while (!next.isEmpty() && knows(next.front(), m_guess->weights)) {
        // Learnt as a wanted term after a read stopped its step: still not asked for.
        if (m_guessed.contains(next.front())) m_prefixes.find(next.front())->asked = 0;
        next.removeFirst();
    }
    // A guess never pushes out a term that was asked for: short of room for one as large as the word it extends,
    // guessing stops.
    qint64 total = 0;
    for (const Prefix& prefix : std::as_const(m_prefixes))
        total += prefix.cells.rowCount();
    const auto word = m_prefixes.constFind(m_guess->term);
    if (next.isEmpty() || total + (word == m_prefixes.cend() ? 0 : word->cells.rowCount()) > kRowBudget) {
        m_guess.reset();
        return;
    }
    // Learnt as a wanted term is; stopped by a read, it is learnt as one at the next step.
    m_guessed.insert(next.front());
    m_wanted.want(next.front(), m_guess->weights);
    learnWanted(db);
    // Not asked for yet: the first to go beyond the budget.
    if (const auto learnt = m_prefixes.find(next.front()); learnt != m_prefixes.end()) learnt->asked = 0;
    next.removeFirst();
}

} // namespace tesra::store
