#pragma once

#include "data/store/ranking/bm25_terms.h"
#include "data/store/ranking/phrase_cells.h"

#include <QtGlobal>

#include <memory_resource>
#include <vector>

struct Fts5Context;
struct Fts5ExtensionApi;
struct sqlite3_context;

namespace tesra::store {

class PageCandidates;
class PhraseJoin;
class RowLengths;

// What one read of a typed term's matches gathers, row by row (tesra_phrase_rows): the index's totals, how many
// rows match, and as asked either each row's hit count and length, or those of only the rows that can still make
// a page of the best, or the term's hit counts in the rows of a join's lead.
struct TermWalk {
    const std::vector<double>* weights = nullptr;
    // Every row kept; none when only the totals and the count are wanted.
    std::pmr::vector<PhraseCells::Hit>* hits = nullptr;
    // Room for a row of every item, made before the first is kept: growing would copy the rows kept so far into
    // pages that fault in at once, tens of milliseconds for most of a large history, where no read can stop it.
    // For hits from memory that maps no page before it is written.
    bool roomForAll = false;
    // Instead: only the rows that can still make a page.
    PageCandidates* page = nullptr;
    // Instead: each row of the join's lead gets the term's hit count in it as phrase `phrase`.
    PhraseJoin* join = nullptr;
    size_t phrase = 0;

    bool totalsRead = false;
    qint64 rows = 0;
    qint64 tokens = 0;
    qint64 matched = 0;
    // The read is of the OR of the term's words (PrefixWords): a row's hit count is the sum of theirs.
    bool words = false;

    // A query of more than one phrase (not of the term's words), or a rowid beyond what the cells hold: not one to
    // keep.
    bool unfit = false;
    // Whether a column the weights give nothing holds any token: then a row can match with a hit count of 0.
    bool weightlessTokens = false;

    [[nodiscard]] bm25::Totals totals() const { return bm25::Totals::of(rows, tokens); }

    // The current row of the read.
    void take(const Fts5ExtensionApi* api, Fts5Context* fts, sqlite3_context* ctx, const RowLengths& lengths);
};

} // namespace tesra::store
