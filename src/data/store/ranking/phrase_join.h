#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/phrase_cells.h"

#include <vector>

namespace tesra::store {

// The rows every phrase of an AND query matches, scored as tesra_bm25 scores them: the rows each phrase matches
// are known (PhraseCells, all of one snapshot), so the query needs neither a walk of the index nor a count of
// each phrase's rows for its idf. The phrases come in the order of the expression, the order the score adds them.
class PhraseJoin {
public:
    PhraseJoin(std::vector<const PhraseCells*> phrases, const bm25::Totals& totals)
        : m_phrases(std::move(phrases)), m_totals(totals) {}

    // The rows up to the `limit`-th best and every row scoring the same as it, in no particular order, and how
    // many rows the query matches.
    struct Best {
        std::vector<PhraseCells::Ranked> rows;
        qint64 matches = 0;
    };
    [[nodiscard]] Best best(int limit) const;

private:
    std::vector<const PhraseCells*> m_phrases;
    bm25::Totals m_totals;
};

} // namespace tesra::store
