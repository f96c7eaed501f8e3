#include "data/repo/results/first_keystrokes.h"

#include "data/search/prefix_learning.h"
#include "data/store/tesra_db.h"

#include <QLatin1StringView>

#include <malloc.h>
#include <sqlite3.h>

#include <numeric>

namespace tesra::repo {
namespace {

// English letters by how often words start with them, then the digits.
constexpr QLatin1StringView kLetters("tsaocpmdfbrhilewnguvkjyqzx0123456789");
static_assert(kLetters.size() == FirstKeystrokes::kLetterCount);

} // namespace

bool FirstKeystrokes::step(store::TesraDb& db) {
    if (m_next >= kLetters.size()) return false;
    const int letter = m_next++;
    const qint64 others = std::accumulate(m_matches.begin(), m_matches.end(), qint64(0)) - m_matches[letter];
    if (m_matches[letter] == 0 && others >= kRowBudget) return m_next < kLetters.size();
    // A walk's pages go once it is over, also when a read stopped it; a letter only brought up to date leaves
    // the cache as the reads left it.
    bool walked = true;
    struct Freed {
        store::TesraDb& db;
        const bool& walked;
        ~Freed() {
            if (!walked) return;
            sqlite3_db_release_memory(db.connection().handle());
            // The walk's pages and scratch rows were freed, but the allocator keeps freed heap for reuse: without
            // this it stays with the program for its whole life.
            malloc_trim(0);
        }
    } const freed{db, walked};
    m_matches[letter] = 0;
    const search::PrefixLearning learnt = search::learnTypedPrefix(db, QString(kLetters[letter]));
    walked = learnt.step == search::PrefixLearning::Step::walked;
    m_matches[letter] = learnt.matches;
    return m_next < kLetters.size();
}

} // namespace tesra::repo
