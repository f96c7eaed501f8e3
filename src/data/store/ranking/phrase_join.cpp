/*
 * Scores the rows of an AND query through a table of hit counts, with a line per lead row and a
 * column per phrase. The lead's rows are first put in the scratch, or kept if it already holds
 * that version; the constructor blanks the table, the phrases fill in their counts, and the
 * complete lines are scored and cut to the limit. The rows and the table live in the caller's
 * scratch, which must outlive the join and serve one join at a time.
 */
#include "data/store/ranking/phrase_join.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tesra::store {

PhraseJoin::PhraseJoin(const PhraseCells& lead, quint64 version, size_t phrases, Scratch& scratch)
    : m_s(scratch), m_phrases(phrases) {
    placeLead(lead, version, m_s);
    // Needs the lead's rows in place, as they set the size. It also wipes the counts of the query
    // before, which a kept lead would otherwise mix in; NaN keeps an absent phrase distinct from a
    // weighted count of 0.
    m_s.freq.assign(m_s.rows.size() * m_phrases, std::numeric_limits<double>::quiet_NaN());
}

namespace {

// Sizes an array a step at a time, each step's pages touched before the next giveWay.
template <typename T>
void sizeInSteps(std::vector<T>& array, size_t size, const T& value, const std::function<void()>& giveWay) {
    // Reserving the whole size first keeps the steps below from moving the array each time it
    // grows.
    array.reserve(size);
    while (array.size() < size) {
        giveWay();
        array.resize(std::min(size, array.size() + PhraseCells::kGiveWayRows), value);
    }
}

} // namespace

void PhraseJoin::place(const PhraseCells& lead, quint64 version, Scratch& s, const std::function<void()>& giveWay) {
    if (version == 0 || s.lead != version) {
        quint32 highest = 0;
        lead.forEachRow([&](quint32 row, double, qint32) { highest = std::max(highest, row); });
        if (highest >= s.places.size()) {
            sizeInSteps(s.places, size_t(highest) + 1 + size_t(highest) / 8, quint32(0), giveWay);
            sizeInSteps(s.leading, s.places.size() / 64 + 1, quint64(0), giveWay);
        }
        const size_t rows = size_t(lead.rowCount());
        s.rows.reserve(rows);
        s.lengths.reserve(rows);
        s.leadFreq.reserve(rows);
    }
    placeLead(lead, version, s, giveWay);
    const size_t rows = s.rows.size();
    // Emptied first, so that the sizing writes every element again. The zeros are never read as
    // counts: the constructor overwrites them, within this memory for up to two phrases.
    s.freq.clear();
    sizeInSteps(s.freq, rows * 2, 0.0, giveWay);
    s.scored.clear();
    sizeInSteps(s.scored, rows, PhraseCells::Ranked{}, giveWay);
    // Clearing keeps the capacity, so best() can append a score for every lead row without
    // allocating.
    s.scored.clear();
}

void PhraseJoin::placeLead(const PhraseCells& lead, quint64 version, Scratch& s, const std::function<void()>& giveWay) {
    if (version != 0 && s.lead == version) return;
    // Until every row is in, the scratch holds no lead; the rows listed are the ones to clear next time.
    s.lead = 0;
    for (const quint32 row : s.rows) {
        s.places[row] = 0;
        // Drops the whole word of 64 bits, neighbours included: every bit set belongs to a row of
        // the old lead, and all of those go.
        s.leading[row >> 6] = 0;
    }
    s.rows.clear();
    s.lengths.clear();
    s.leadFreq.clear();
    size_t sinceGiveWay = 0;
    lead.forEachRow([&](quint32 row, double f, qint32 d) {
        if (giveWay && ++sinceGiveWay == PhraseCells::kGiveWayRows) {
            sinceGiveWay = 0;
            giveWay();
        }
        if (row >= s.places.size()) {
            s.places.resize(size_t(row) + 1 + s.places.size() / 8, 0);
            s.leading.resize(s.places.size() / 64 + 1, 0);
        }
        s.rows.push_back(row);
        s.lengths.push_back(d);
        s.leadFreq.push_back(f);
        s.places[row] = quint32(s.rows.size());
        // Row 130 is bit 2 of word 2, the split that leads() undoes.
        s.leading[row >> 6] |= quint64(1) << (row & 63);
    });
    s.lead = version;
}

void PhraseJoin::markAll(size_t phrase, const PhraseCells& cells) {
    cells.forEachRow([&](quint32 row, double f, qint32) {
        // The check must come first: a row outside the lead has place 0, and mark() subtracts one
        // from it to find the line.
        if (leads(row)) mark(phrase, row, f);
    });
}

void PhraseJoin::markLead(size_t phrase) {
    // leadFreq was filled in step with the rows, so its index is the table's line and no place is
    // looked up.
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
    // Counted before the cut, so `matches` covers every matching row, even with a limit of 0.
    Best out{.rows = {}, .matches = qint64(scored.size())};
    if (limit <= 0) return out;
    auto kept = scored.end();
    if (scored.size() > size_t(limit)) {
        const auto cutAt = scored.begin() + (limit - 1);
        std::nth_element(scored.begin(), cutAt, scored.end(),
                         [](const PhraseCells::Ranked& a, const PhraseCells::Ranked& b) { return a.score < b.score; });
        // Copied out, since the partition moves the elements. With limit 2 and scores -5, -3, -3,
        // -1 the cut is -3 and three rows are kept.
        const double cut = cutAt->score;
        kept = std::partition(scored.begin(), scored.end(),
                              [cut](const PhraseCells::Ranked& ranked) { return ranked.score <= cut; });
    }
    out.rows.assign(scored.begin(), kept);
    return out;
}

} // namespace tesra::store
