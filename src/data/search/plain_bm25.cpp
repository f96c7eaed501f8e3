/*
 * Picks which SQL ranking function relevance queries name, from an environment variable read on
 * the first call.
 */
#include "data/search/plain_bm25.h"

#include <QtGlobal>

namespace tesra::search {

bool plainBm25Forced() {
    static const bool forced = qEnvironmentVariableIntValue("TESRA_PLAIN_BM25") == 1;
    return forced;
}

const char* bm25Function() { return plainBm25Forced() ? "bm25" : "tesra_bm25"; }

} // namespace tesra::search
