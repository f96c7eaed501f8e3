#include "data/store/ranking/phrase_join.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesra::store {

PhraseJoin::PhraseJoin(const PhraseCells& lead, quint64 version, size_t phrases, Scratch& scratch)
    : m_s(scratch), m_phrases(phrases) {
    if (version == 0 || m_s.lead != version) {
        // Until every row is in, the scratch holds no lead; the rows listed are the ones to clear next time.
        m_s.lead = 0;
        for (const quint32 row : m_s.rows) {
            m_s.places[row] = 0;
            m_s.leading[row >> 6] = 0;
        }
        m_s.rows.clear();
        m_s.lengths.clear();
        m_s.leadFreq.clear();
        lead.forEachRow([&](quint32 row, double f, qint32 d) {
            if (row >= m_s.places.size()) {
                m_s.places.resize(size_t(row) + 1 + m_s.places.size() / 8, 0);
                m_s.leading.resize(m_s.places.size() / 64 + 1, 0);
            }
            m_s.rows.push_back(row);
            m_s.lengths.push_back(d);
            m_s.leadFreq.push_back(f);
            m_s.places[row] = quint32(m_s.rows.size());
            m_s.leading[row >> 6] |= quint64(1) << (row & 63);
        });
        m_s.lead = version;
    }
    m_s.freq.assign(m_s.rows.size() * m_phrases, std::numeric_limits<double>::quiet_NaN());
}

void PhraseJoin::markAll(size_t phrase, const PhraseCells& cells) {
    cells.forEachRow([&](quint32 row, double f, qint32) {
        if (leads(row)) mark(phrase, row, f);
    });
}

void PhraseJoin::markLead(size_t phrase) {
    for (size_t i = 0; i < m_s.leadFreq.size(); ++i)
        m_s.freq[i * m_phrases + phrase] = m_s.leadFreq[i];
}

PhraseJoin::Best PhraseJoin::best(const std::vector<double>& idf, const bm25::Totals& totals, int limit) const {
    std::vector<PhraseCells::Ranked>& scored = m_s.scored;
    scored.clear();
    for (size_t i = 0; i < m_s.rows.size(); ++i) {
        const double* f = &m_s.freq[i * m_phrases];
        if (std::any_of(f, f + m_phrases, [](double value) { return std::isnan(value); })) continue;
        // As tesra_bm25 sums the phrases: the same operations on the same values, in the same order.
        double sum = 0.0;
        for (size_t p = 0; p < m_phrases; ++p)
            sum += bm25::share(idf[p], f[p], double(m_s.lengths[i]), totals);
        scored.push_back({.row = m_s.rows[i], .score = -1.0 * sum});
    }
    Best out{.rows = {}, .matches = qint64(scored.size())};
    if (limit <= 0) return out;
    auto kept = scored.end();
    if (scored.size() > size_t(limit)) {
        const auto cutAt = scored.begin() + (limit - 1);
        std::nth_element(scored.begin(), cutAt, scored.end(),
                         [](const PhraseCells::Ranked& a, const PhraseCells::Ranked& b) { return a.score < b.score; });
        const double cut = cutAt->score;
        kept = std::partition(scored.begin(), scored.end(),
                              [cut](const PhraseCells::Ranked& ranked) { return ranked.score <= cut; });
    }
    out.rows.assign(scored.begin(), kept);
    return out;
}

} // namespace tesra::store
