#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

class TermStems;

// A typed prefix of three letters or more as the OR of the index's words it starts ("tim"* as "time" OR "timeout"
// OR "timer"): the same rows, and in each the prefix's hits are the words' hits. FTS5 keeps lists of its own only for
// prefixes of one and two letters; for a longer one it merges every word's hits, positions and all, into one list
// before the first row, which at 1M items costs three to four times what going through the words' own lists side by
// side does.
class PrefixWords {
public:
    // The OR of the served term's words, or none when the term is not one to walk that way: not one token, a token of
    // fewer than three bytes or not ending in an ASCII character, no word or more than kMostWords, a word the
    // tokenizer would not give back as itself, or column weights that are not whole numbers (a row's hit count would
    // be added up in another order). Runs in the caller's read transaction; throws sql::SqlError.
    static std::optional<QString> of(sql::Database& db, const TermStems& stems, const QString& term,
                                     const std::vector<double>& weights);

    static constexpr int kMostWords = 16;
};

} // namespace tesra::store
