#include "data/repo/results/first_keystrokes.h"

#include "data/search/prefix_learning.h"
#include "data/store/ranking/prefix_ranking.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/tally/item_tally.h"
#include "data/store/tesra_db.h"
#include "platform/system/process_heap.h"

#include <QLatin1StringView>

#include <sqlite3.h>

#include <algorithm>
#include <numeric>
#include <utility>

namespace tesra::repo {
namespace {

// English letters by how often words start with them, then the digits.
constexpr QLatin1StringView kLetters("tsaocpmdfbrhilewnguvkjyqzx0123456789");
static_assert(kLetters.size() == FirstKeystrokes::kLetterCount);

// The letters take at most three quarters of the rows the connection keeps of all prefixes: the rest is for the
// prefixes typed since.
constexpr qint64 kLettersRowCap = store::PrefixRanking::kRowBudget / 4 * 3;

} // namespace

FirstKeystrokes::FirstKeystrokes(platform::ProcessHeap& heap) : m_heap(heap) {}

bool FirstKeystrokes::step(store::TesraDb& db) {
    // A walk's pages and heap go in a step of their own, so a read asked for meanwhile never waits for them: on a
    // large history freeing them takes tens of milliseconds. Also after a walk a read stopped.
    if (m_releasePending) {
        m_releasePending = false;
        m_scratchHeld = true;
        sqlite3_db_release_memory(db.connection().handle());
        m_heap.releaseFreed();
        return true;
    }
    if (m_next >= kLetters.size()) {
        // The walks' working memory stays from one walk to the next, so each does not fault its pages in again.
        // Once the letters are walked it goes back: else the start's walks would keep it for as long as the program
        // runs. The walks of terms typed since keep theirs, for the next term typed.
        if (std::exchange(m_scratchHeld, false)) store::WordRank::releaseScratch(db.connection());
        return false;
    }
    if (m_next == 0) {
        const store::ItemTotals items = store::ItemTally::read(db.connection());
        m_rowBudget = std::min((items.unheld + items.held) * kRowsPerItem, kLettersRowCap);
    }
    const int letter = m_next++;
    const qint64 others = std::accumulate(m_matches.begin(), m_matches.end(), qint64(0)) - m_matches[letter];
    if (m_matches[letter] == 0 && others >= m_rowBudget) return true;
    m_matches[letter] = 0;
    // Until the step is known to have only brought a known letter up to date, which leaves the cache as the reads
    // left it.
    m_releasePending = true;
    const search::PrefixLearning learnt = search::learnTypedPrefix(db, QString(kLetters[letter]));
    m_releasePending = learnt.step == search::PrefixLearning::Step::walked;
    m_matches[letter] = learnt.matches;
    return true;
}

} // namespace tesra::repo
