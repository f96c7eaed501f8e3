#pragma once

#include <QtGlobal>

#include <cmath>
#include <vector>

struct Fts5Context;
struct Fts5ExtensionApi;

// The parts of FTS5's bm25() that every ranked query of the word index shares, written once so that each way
// of ranking computes the same doubles in the same order (an order that ties depend on).
namespace tesra::store::bm25 {

inline constexpr double kK1 = 1.2;
inline constexpr double kB = 0.75;

// The index's row count and token total as bm25() reads them, never zero.
struct Totals {
    double rows = 1;
    double avgdl = 1;

    static Totals of(qint64 rows, qint64 tokens) {
        if (rows <= 0) rows = 1;
        if (tokens <= 0) tokens = 1;
        return {.rows = double(rows), .avgdl = double(tokens) / double(rows)};
    }
};

// A phrase's idf from the rows it matches. From half the rows on, the log is at most zero and bm25() puts 1e-6
// in its place, so a count that stops at half the rows gives the same value.
inline double idf(const Totals& totals, qint64 hits) {
    const double idf = std::log((totals.rows - double(hits) + 0.5) / (double(hits) + 0.5));
    return idf <= 0.0 ? 1e-6 : idf;
}

// What a phrase's hit count in a row of d tokens makes of its idf: grows with the count, falls with the length.
inline double saturation(double freq, double d, const Totals& totals) {
    return (freq * (kK1 + 1.0)) / (freq + kK1 * (1 - kB + kB * d / totals.avgdl));
}

// One phrase's share of a row's score: its idf, its weighted hit count in the row and the row's token count.
inline double share(double idf, double freq, double d, const Totals& totals) {
    return idf * saturation(freq, d, totals);
}

// Whether every column weight is a whole number: weighted hit counts are then whole numbers too, exact in a double,
// and come out the same however their hits are added up (a word's at a time, or less another word's).
inline bool wholeWeights(const std::vector<double>& weights) {
    for (const double weight : weights) {
        if (!(std::abs(weight) < 1e12) || std::trunc(weight) != weight) return false;
    }
    return true;
}

// The current row's weighted hit count of a phrase: each instance in position order, the order bm25() adds them
// in through xInst, without the merged instance list xInst builds first. SQLITE_OK or the error that stopped it.
int phraseFreq(const Fts5ExtensionApi* api, Fts5Context* fts, int phrase, const std::vector<double>& weights,
               double& freq);

} // namespace tesra::store::bm25
