#pragma once

#include <QString>
#include <QStringList>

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

    // The served terms of the term's token with one more letter that some word of the index starts with ("tic"*,
    // "tim"* of "ti"*), in order: those whose token is that and nothing else, up to kMostExtensions; none for a term
    // of more than one token or a token of one letter. Throws sql::SqlError.
    static QStringList extensionsOf(sql::Database& db, const TermStems& stems, const QString& term);

    static constexpr int kMostWords = 16;
    static constexpr qsizetype kMostExtensions = 40;
};

} // namespace tesra::store
