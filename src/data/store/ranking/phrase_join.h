#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/phrase_cells.h"

#include <vector>

namespace tesra::store {

// The rows every phrase of an AND query matches, scored as tesra_bm25 scores them. Only the rows of one phrase,
// the lead (the one of fewest rows known), can match; every phrase marks its hit count in those of them it holds,
// from its cells or from a walk of its own matches, and rows some phrase left unmarked drop out. So the query
// needs neither a walk of the AND nor a count of each phrase's rows for its idf. The phrases are numbered in the
// order of the expression, the order the score adds them.
class PhraseJoin {
public:
    // What a join works in, kept by its owner from one query to the next: memory taken afresh costs a page fault
    // per 4 KB, which for a lead of 100,000 rows was as much as the join itself.
    struct Scratch {
        // A rowid's place among the lead rows (1-based); all zero between joins.
        std::vector<quint32> places;
        std::vector<quint32> rows;
        std::vector<qint32> lengths;
        // Every phrase's hit count per lead row, in expression order; NaN where the phrase is not in the row.
        std::vector<double> freq;
        std::vector<PhraseCells::Ranked> scored;
    };

    PhraseJoin(const PhraseCells& lead, size_t phrases, Scratch& scratch);
    ~PhraseJoin();
    PhraseJoin(const PhraseJoin&) = delete;
    PhraseJoin& operator=(const PhraseJoin&) = delete;

    // Whether the row is one of the lead's, which a walk of another phrase's matches reports with mark().
    [[nodiscard]] bool leads(quint32 row) const { return row < m_s.places.size() && m_s.places[row] != 0; }
    // The phrase's hit count in one lead row.
    void mark(size_t phrase, quint32 row, double f) { m_s.freq[size_t(m_s.places[row] - 1) * m_phrases + phrase] = f; }
    // The phrase's hit counts in every lead row it holds.
    void markAll(size_t phrase, const PhraseCells& cells);

    // The rows up to the `limit`-th best and every row scoring the same as it, in no particular order, and how
    // many rows the query matches; `idf` is each phrase's, all over one snapshot whose totals are given.
    struct Best {
        std::vector<PhraseCells::Ranked> rows;
        qint64 matches = 0;
    };
    [[nodiscard]] Best best(const std::vector<double>& idf, const bm25::Totals& totals, int limit) const;

private:
    Scratch& m_s;
    size_t m_phrases;
};

} // namespace tesra::store
