#include "data/store/ranking/term_walk.h"

#include "data/store/ranking/phrase_join.h"
#include "data/store/ranking/row_lengths.h"

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <limits>

namespace tesra::store {
namespace {

// A row's score is its term's idf (the same for every row, and not known before the walk has counted them all)
// times its saturation, so rows rank by saturation alone. Rows within this share of the page's last saturation
// are kept too: multiplied by the idf, two saturations that differ in their last bit may give the same score.
constexpr double kSlack = 1e-9;

// Kept rows are pruned to those that can still make the page once they are this many per row of the page (or
// twice what the last pruning left).
constexpr size_t kPruneAtPerRow = 8;

} // namespace

void TermWalk::take(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, const RowLengths& lengths) {
    if (!totalsRead) {
        sqlite3_int64 indexRows = 0;
        sqlite3_int64 indexTokens = 0;
        int rc = api->xRowCount(fts, &indexRows);
        if (rc == SQLITE_OK) rc = api->xColumnTotalSize(fts, -1, &indexTokens);
        if (rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        rows = indexRows;
        tokens = indexTokens;
        totalsRead = true;
        if (api->xPhraseCount(fts) != 1) unfit = true;
    }
    if (unfit) return;
    ++matched;
    if (!hits && !join) return;
    const sqlite3_int64 row = api->xRowid(fts);
    if (row < 0 || row > std::numeric_limits<quint32>::max()) {
        unfit = true;
        return;
    }
    if (join && !join->leads(quint32(row))) return;
    PhraseCells::Hit hit{.row = quint32(row)};
    if (const int rc = bm25::phraseFreq(api, fts, 0, *weights, hit.f); rc != SQLITE_OK) {
        sqlite3_result_error_code(ctx, rc);
        return;
    }
    if (join) {
        join->mark(phrase, hit.row, hit.f);
        return;
    }
    if (const auto known = lengths.of(row)) {
        hit.d = *known;
    } else {
        int rowTokens = 0;
        if (const int rc = api->xColumnSize(fts, -1, &rowTokens); rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        hit.d = rowTokens;
    }
    if (page > 0 && !canMakePage(bm25::saturation(hit.f, double(hit.d), totals()))) return;
    hits->push_back(hit);
    if (page > 0 && hits->size() >= std::max(pruneAt, kPruneAtPerRow * size_t(page) + 16)) prune();
}

bool TermWalk::canMakePage(double saturation) {
    const auto lowestFirst = std::greater<double>();
    if (pageBest.size() < size_t(page)) {
        pageBest.push_back(saturation);
        std::push_heap(pageBest.begin(), pageBest.end(), lowestFirst);
        return true;
    }
    if (saturation > pageBest.front()) {
        std::pop_heap(pageBest.begin(), pageBest.end(), lowestFirst);
        pageBest.back() = saturation;
        std::push_heap(pageBest.begin(), pageBest.end(), lowestFirst);
        return true;
    }
    return saturation >= pageBest.front() * (1 - kSlack);
}

void TermWalk::prune() {
    if (pageBest.size() == size_t(page)) {
        const double least = pageBest.front() * (1 - kSlack);
        const bm25::Totals now = totals();
        std::erase_if(*hits,
                      [&](const PhraseCells::Hit& hit) { return bm25::saturation(hit.f, double(hit.d), now) < least; });
    }
    pruneAt = 2 * hits->size();
}

} // namespace tesra::store
