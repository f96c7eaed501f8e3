#pragma once

#include <QtGlobal>

namespace tesra::store {

// Beyond this many characters, an item's text and attachment text are indexed by their beginning only. FTS5 holds
// every token of a row in memory until it is written, and the trigram table has a token per character: a 95 MB
// copy took gigabytes of memory and a log several times its size. Such a text is still found by its beginning,
// and by the search's reading of the texts themselves (symbols, substrings the index cannot answer).
inline constexpr qsizetype kIndexedChars = 2 * 1024 * 1024;

} // namespace tesra::store
