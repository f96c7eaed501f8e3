#include "data/store/ranking/phrase_join.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesra::store {

PhraseJoin::PhraseJoin(const PhraseCells& lead, size_t phrases, std::vector<quint32>& places)
    : m_places(places), m_phrases(phrases) {
    m_rows.reserve(size_t(lead.rowCount()));
    m_lengths.reserve(size_t(lead.rowCount()));
    lead.forEachRow([&](quint32 row, double, qint32 d) {
        if (row >= m_places.size()) m_places.resize(size_t(row) + 1 + m_places.size() / 8, 0);
        m_rows.push_back(row);
        m_lengths.push_back(d);
        m_places[row] = quint32(m_rows.size());
    });
    m_freq.assign(m_rows.size() * m_phrases, std::numeric_limits<double>::quiet_NaN());
}

PhraseJoin::~PhraseJoin() {
    for (const quint32 row : m_rows)
        m_places[row] = 0;
}

void PhraseJoin::markAll(size_t phrase, const PhraseCells& cells) {
    cells.forEachRow([&](quint32 row, double f, qint32) {
        if (leads(row)) mark(phrase, row, f);
    });
}

PhraseJoin::Best PhraseJoin::best(const std::vector<double>& idf, const bm25::Totals& totals, int limit) const {
    Best out;
    std::vector<PhraseCells::Ranked> scored;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const double* f = &m_freq[i * m_phrases];
        if (std::any_of(f, f + m_phrases, [](double value) { return std::isnan(value); })) continue;
        // As tesra_bm25 sums the phrases: the same operations on the same values, in the same order.
        double sum = 0.0;
        for (size_t p = 0; p < m_phrases; ++p)
            sum += bm25::share(idf[p], f[p], double(m_lengths[i]), totals);
        scored.push_back({.row = m_rows[i], .score = -1.0 * sum});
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
