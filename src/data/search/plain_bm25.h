#pragma once

namespace tesra::search {

// For triage: with TESRA_PLAIN_BM25=1 in the environment, relevance pages and candidate legs are ranked by
// SQLite's own bm25() over every match, and the store's memory of typed prefixes is never asked. Results must
// not change, only their cost; a difference is a fault of the faster path. Read once per process.
[[nodiscard]] bool plainBm25Forced();

// "bm25", or the store's equivalent "tesra_bm25" that costs less when most items match.
[[nodiscard]] const char* bm25Function();

} // namespace tesra::search
