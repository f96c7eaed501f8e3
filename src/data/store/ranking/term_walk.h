#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/phrase_cells.h"

#include <QtGlobal>

#include <vector>

struct Fts5Context;
struct Fts5ExtensionApi;
struct sqlite3_context;

namespace tesra::store {

class PhraseJoin;
class RowLengths;

// What one read of a typed term's matches gathers, row by row (tesra_phrase_rows): the index's totals, how many
// rows match, and as asked either each row's hit count and length, or those of only the rows that can still make
// a page of the best, or the term's hit counts in the rows of a join's lead.
struct TermWalk {
    const std::vector<double>* weights = nullptr;
    // Rows kept; none when only the totals and the count are wanted.
    std::vector<PhraseCells::Hit>* hits = nullptr;
    // With hits, a page of this many: only the rows that can still be among the best of them (ties included) are
    // kept. 0: every row.
    int page = 0;
    // Instead of hits: each row of the join's lead gets the term's hit count in it as phrase `phrase`.
    PhraseJoin* join = nullptr;
    size_t phrase = 0;

    bool totalsRead = false;
    qint64 rows = 0;
    qint64 tokens = 0;
    qint64 matched = 0;
    // A query of more than one phrase, or a rowid beyond what the cells hold: not one to keep.
    bool unfit = false;

    [[nodiscard]] bm25::Totals totals() const { return bm25::Totals::of(rows, tokens); }

    // The walk's own: the page's highest saturations so far, the lowest of them on top; hits are pruned when they
    // reach `pruneAt`.
    std::vector<double> pageBest;
    size_t pruneAt = 0;

    // The current row of the read.
    void take(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, const RowLengths& lengths);

private:
    // Whether a row of this saturation can still make the page, remembering it.
    bool canMakePage(double saturation);
    void prune();
};

} // namespace tesra::store
