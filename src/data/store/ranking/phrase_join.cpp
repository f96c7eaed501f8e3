#include "data/store/ranking/phrase_join.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesra::store {

PhraseJoin::Best PhraseJoin::best(int limit) const {
    Best out;
    if (m_phrases.empty()) return out;
    // The phrase of the fewest rows leads: only its rows can match, and each other phrase marks those of them it
    // holds. A row's length is the same in every phrase's cells.
    const auto lead = std::min_element(m_phrases.begin(), m_phrases.end(), [](const auto* a, const auto* b) {
        return a->rowCount() < b->rowCount();
    });
    const PhraseCells& leading = **lead;
    quint32 highest = 0;
    leading.forEachRow([&](quint32 row, double, qint32) { highest = std::max(highest, row); });
    // Each lead row's place, by rowid (0: not a lead row).
    std::vector<quint32> placeOf(size_t(highest) + 1, 0);
    std::vector<quint32> rows;
    std::vector<qint32> lengths;
    rows.reserve(size_t(leading.rowCount()));
    leading.forEachRow([&](quint32 row, double, qint32 d) {
        rows.push_back(row);
        lengths.push_back(d);
        placeOf[row] = quint32(rows.size());
    });
    // Every phrase's hit count per lead row, in expression order; NaN where the phrase is not in the row.
    const size_t phrases = m_phrases.size();
    std::vector<double> freq(rows.size() * phrases, std::numeric_limits<double>::quiet_NaN());
    for (size_t p = 0; p < phrases; ++p) {
        m_phrases[p]->forEachRow([&](quint32 row, double f, qint32) {
            if (row < placeOf.size() && placeOf[row] != 0) freq[size_t(placeOf[row] - 1) * phrases + p] = f;
        });
    }
    std::vector<double> idf(phrases);
    for (size_t p = 0; p < phrases; ++p)
        idf[p] = bm25::idf(m_totals, m_phrases[p]->rowCount());
    std::vector<PhraseCells::Ranked> scored;
    for (size_t i = 0; i < rows.size(); ++i) {
        const double* f = &freq[i * phrases];
        if (std::any_of(f, f + phrases, [](double value) { return std::isnan(value); })) continue;
        // As tesra_bm25 sums the phrases: the same operations on the same values, in the same order.
        double sum = 0.0;
        for (size_t p = 0; p < phrases; ++p)
            sum += bm25::share(idf[p], f[p], double(lengths[i]), m_totals);
        scored.push_back({.row = rows[i], .score = -1.0 * sum});
    }
    out.matches = qint64(scored.size());
    if (limit <= 0) return out;
    if (scored.size() > size_t(limit)) {
        const auto cutAt = scored.begin() + (limit - 1);
        std::nth_element(scored.begin(), cutAt, scored.end(),
                         [](const PhraseCells::Ranked& a, const PhraseCells::Ranked& b) { return a.score < b.score; });
        const double cut = cutAt->score;
        std::erase_if(scored, [cut](const PhraseCells::Ranked& ranked) { return ranked.score > cut; });
    }
    out.rows = std::move(scored);
    return out;
}

} // namespace tesra::store
