/*
 * Walks FTS5's phrase iterator over the current row and sums the column weights.
 */
#include "data/store/ranking/bm25_terms.h"

#include <sqlite3.h>

namespace tesra::store::bm25 {

int phraseFreq(const Fts5ExtensionApi* api, Fts5Context* fts, int phrase, const std::vector<double>& weights,
               double& freq) {
    freq = 0;
    Fts5PhraseIter it;
    int column = 0;
    int offset = 0;
    if (const int rc = api->xPhraseFirst(fts, phrase, &it, &column, &offset); rc != SQLITE_OK) return rc;
    const int weighted = int(weights.size());
    // A negative column ends the hits. Columns past the weights count 1.0: with weights {2}, hits
    // in columns 0 and 1 give 3.
    for (; column >= 0; api->xPhraseNext(fts, &it, &column, &offset))
        freq += column < weighted ? weights[size_t(column)] : 1.0;
    return SQLITE_OK;
}

} // namespace tesra::store::bm25
