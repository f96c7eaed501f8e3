#pragma once

#include "data/repo/results/idle_reads.h"
#include "platform/system/process_heap.h"

#include <QtGlobal>

#include <array>

namespace tesra::repo {

// The one-letter queries of a first keystroke, learnt by the reader's connection while it has nothing else to
// read. A relevance page of a letter the connection knows walks only the rows that can make it; one it does not
// know walks every item the letter matches (most of the history), so without this the first keystroke of each
// letter after a start waited for that walk. One letter per step, the most often typed first; after each read
// the known letters are brought up to date, so the first keystroke after a burst of changes is quick too.
//
// Each walk reads the letter's postings once, and no later read needs those pages: they are freed in the step
// after every walk, and the heap the walk used is handed back, or the walks would stay with the program for good.
// The working memory of the walks' rows goes back once a pass that walked is over.
//
// What the letters learnt here keep is held from the start on, for as long as the program runs: some 1.6-1.8
// bytes a row, and all 36 letters hold some 15 rows an item (100,000 items: 2.6 MB). So letters are learnt, most
// often typed first, only while those learnt hold fewer rows than a budget that grows with the history; beyond
// it they are learnt by their first query. The budget also stays well inside what the connection keeps of all
// prefixes, so the passes never push letters out of its memory to walk them again on the next pass.
class FirstKeystrokes final : public IdleReads {
public:
    // Under 30 bytes an item (3 MB at 100,000 items, inside the goal for the program's memory after a start).
    static constexpr qint64 kRowsPerItem = 16;
    static constexpr int kLetterCount = 36;

    explicit FirstKeystrokes(platform::ProcessHeap& heap = platform::SystemHeap::instance());

    void restart() override { m_next = 0; }
    bool step(store::TesraDb& db) override;

private:
    platform::ProcessHeap& m_heap;
    int m_next = 0;
    qint64 m_rowBudget = 0;
    // A walk's pages and heap are still to be freed.
    bool m_releasePending = false;
    // A walk of a letter kept working memory for the next, to give back once the pass is over.
    bool m_scratchHeld = false;
    // The items each letter matched when it was last walked or brought up to date; 0 while it is not known.
    std::array<qint64, kLetterCount> m_matches{};
};

} // namespace tesra::repo
