#pragma once

#include "data/store/ranking/ranked_rows.h"

#include <QStringList>

#include <vector>

namespace tesra::store {

// The pages of the last ANDs whose every term was known, the most recent first, with the versions of the cells
// they were joined from: typing goes back and forth over the same words (a letter taken back, a query typed
// again), and the page of an AND joins every row of its words. Cells of one version hold the same rows with the
// same totals, so the same query over them has the same page.
class KeptAndPages {
public:
    // What a kept page answers: the terms in order, the column weights, the page size, and the version of each
    // term's cells.
    struct Query {
        QStringList terms;
        std::vector<double> weights;
        int limit = 0;
        std::vector<quint64> versions;
        friend bool operator==(const Query&, const Query&) = default;
    };

    // The page kept for the query, which becomes the most recent; null when none is.
    [[nodiscard]] const RankedRows* find(const Query& query);
    // Keeps the page as the most recent, the oldest going beyond kKept. A page cut inside a tie larger than
    // kMostRows is not kept: its rows would hold the whole tie.
    void keep(Query query, const RankedRows& page);

    [[nodiscard]] size_t size() const { return m_kept.size(); }

    static constexpr size_t kKept = 16;
    static constexpr size_t kMostRows = 1024;

private:
    struct Kept {
        Query query;
        RankedRows page;
    };
    std::vector<Kept> m_kept;
};

} // namespace tesra::store
