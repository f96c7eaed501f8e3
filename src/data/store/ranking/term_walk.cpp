/*
 * Handles one matching row per call, reading the index's totals at the first and then counting the
 * row. Depending on which target is set, the row's weighted hit count goes to a join, or together
 * with its length to a page or a list of hits. Once the read is found unfit, later rows are
 * skipped.
 */
#include "data/store/ranking/term_walk.h"

#include "data/store/ranking/page_candidates.h"
#include "data/store/ranking/phrase_join.h"
#include "data/store/ranking/row_lengths.h"

#include <sqlite3.h>

#include <limits>

namespace tesra::store {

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
        if (api->xPhraseCount(fts) != 1 && !words) unfit = true;
        for (int column = 0; weights && column < api->xColumnCount(fts); ++column) {
            sqlite3_int64 columnTokens = 0;
            // A column beyond the end of the weights is not treated as weightless; only an
            // explicit weight of 0 or less is.
            if (size_t(column) >= weights->size() || (*weights)[size_t(column)] > 0) continue;
            if (api->xColumnTotalSize(fts, column, &columnTokens) != SQLITE_OK || columnTokens > 0)
                weightlessTokens = true;
        }
        if (hits && roomForAll && indexRows > 0) hits->reserve(size_t(indexRows));
    }
    if (unfit) return;
    // Counted before the join's filter, so `matched` includes rows the join passes over.
    ++matched;
    if (!hits && !page && !join) return;
    const sqlite3_int64 row = api->xRowid(fts);
    // Hits store the rowid in 32 bits; a larger one would be cut to another row's number.
    if (row < 0 || row > std::numeric_limits<quint32>::max()) {
        unfit = true;
        return;
    }
    // Asked before the phrase counts are read, which spares that work for rows outside the lead.
    if (join && !join->leads(quint32(row))) return;
    PhraseCells::Hit hit{.row = quint32(row)};
    const int phrases = words ? api->xPhraseCount(fts) : 1;
    for (int p = 0; p < phrases; ++p) {
        double f = 0;
        if (const int rc = bm25::phraseFreq(api, fts, p, *weights, f); rc != SQLITE_OK) {
            sqlite3_result_error_code(ctx, rc);
            return;
        }
        hit.f += f;
    }
    // A join takes no length, so it returns before the lookup below.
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
    if (page)
        page->offer(hit, totals());
    else
        hits->push_back(hit);
}

} // namespace tesra::store
