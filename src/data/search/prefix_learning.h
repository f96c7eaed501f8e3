#pragma once

#include <QString>

namespace tesra::store {
class TesraDb;
}

namespace tesra::search {

// What learnTypedPrefix did, and how many items the prefix matches (when it walked or knew them).
struct PrefixLearning {
    enum class Step {
        unserved,    // not a text the store's connection keeps rows for
        keptCurrent, // known already: brought up to date without a walk
        walked,      // walked over every match (and known, unless its rows could not be kept)
    };
    Step step = Step::unserved;
    qint64 matches = 0;
};

// Has the store's connection learn the rows of a typed one- or two-letter prefix ("s", "se") for its relevance
// pages, as the first relevance query of that text would, with one walk of the word index and nothing joined;
// a prefix it knows already is brought up to date instead. The query's own page then walks only the rows that
// can make it. Runs in a read transaction of its own. Throws sql::SqlError (an interrupt included), after
// which the prefix is not known.
PrefixLearning learnTypedPrefix(store::TesraDb& db, const QString& typed);

} // namespace tesra::search
