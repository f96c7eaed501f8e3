#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/phrase_cells.h"

#include <functional>
#include <vector>

namespace tesra::store {

// The rows every phrase of an AND query matches, scored as tesra_bm25 scores them. Only the rows of one phrase,
// the lead (the one of fewest rows known), can match; every phrase marks its hit count in those of them it holds,
// from its cells or from a walk of its own matches, and rows some phrase left unmarked drop out. So the query
// needs neither a walk of the AND nor a count of each phrase's rows for its idf. The phrases are numbered in the
// order of the expression, the order the score adds them.
class PhraseJoin {
public:
    // What a join works in, kept by its owner from one query to the next with the lead it was last made for:
    // the keystrokes of an AND mostly change its last word and keep its lead, whose rows then need not be read
    // again. Memory taken afresh would also cost a page fault per 4 KB, which for a lead of 100,000 rows was as
    // much as the join itself.
    struct Scratch {
        // The version of the lead the rows below are of; 0 for none.
        quint64 lead = 0;
        // A rowid's place among the lead rows (1-based); zero for any other row.
        std::vector<quint32> places;
        // One bit per rowid, set for the lead rows: what a phrase's rows are checked against, where a look at
        // `places` would miss the cache for almost every row of a large phrase.
        std::vector<quint64> leading;
        std::vector<quint32> rows;
        std::vector<qint32> lengths;
        // The lead's own hit count in each of its rows.
        std::vector<double> leadFreq;
        // Every phrase's hit count per lead row, in expression order; NaN where the phrase is not in the row.
        std::vector<double> freq;
        std::vector<PhraseCells::Ranked> scored;
    };

    // `version` names the lead's rows as they are: cells of one version hold the same rows, so a join of the same
    // version as the scratch's last takes the lead's rows from it.
    PhraseJoin(const PhraseCells& lead, quint64 version, size_t phrases, Scratch& scratch);
    // Makes the scratch ready for a join of two phrases led by these cells, before one is asked for: the memory a
    // join first takes costs a page fault every 4 KB, which at 1M items was most of a first join's time. Calls
    // giveWay every so many rows and pages, which may throw to stop it (the scratch then holds no lead).
    static void place(const PhraseCells& lead, quint64 version, Scratch& scratch, const std::function<void()>& giveWay);
    PhraseJoin(const PhraseJoin&) = delete;
    PhraseJoin& operator=(const PhraseJoin&) = delete;

    // Whether the row is one of the lead's, which a walk of another phrase's matches reports with mark().
    [[nodiscard]] bool leads(quint32 row) const {
        const size_t word = row >> 6;
        return word < m_s.leading.size() && (m_s.leading[word] >> (row & 63) & 1) != 0;
    }
    // The phrase's hit count in one lead row.
    void mark(size_t phrase, quint32 row, double f) { m_s.freq[size_t(m_s.places[row] - 1) * m_phrases + phrase] = f; }
    // The phrase's hit counts in every lead row it holds.
    void markAll(size_t phrase, const PhraseCells& cells);
    // The lead's own hit counts, as the phrase it is.
    void markLead(size_t phrase);

    // The rows up to the `limit`-th best and every row scoring the same as it, in no particular order, and how
    // many rows the query matches; `idf` is each phrase's, all over one snapshot whose totals are given.
    struct Best {
        std::vector<PhraseCells::Ranked> rows;
        qint64 matches = 0;
    };
    [[nodiscard]] Best best(const std::vector<double>& idf, const bm25::Totals& totals, int limit) const;

private:
    // Places the lead's rows in the scratch unless it holds them already.
    static void placeLead(const PhraseCells& lead, quint64 version, Scratch& scratch,
                          const std::function<void()>& giveWay = {});

    Scratch& m_s;
    size_t m_phrases;
};

} // namespace tesra::store
