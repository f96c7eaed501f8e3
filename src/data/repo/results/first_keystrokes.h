#pragma once

#include "data/repo/results/idle_reads.h"

#include <QtGlobal>

#include <array>

namespace tesra::repo {

// The one-letter queries of a first keystroke, learnt by the reader's connection while it has nothing else to
// read. A relevance page of a letter the connection knows walks only the rows that can make it; one it does not
// know walks every item the letter matches (most of the history), so without this the first keystroke of each
// letter after a start waited for that walk. One letter per step, the most often typed first; after each read
// the known letters are brought up to date, so the first keystroke after a burst of changes is quick too.
//
// Each walk reads the letter's postings once, and no later read needs those pages: they are freed after every
// step, with the heap the allocator kept of them, or the walks would stay with the program for its whole life.
//
// What the letters learnt here keep is held from the start on, for as long as the program runs: their cells take
// some 7 bytes a row (100,000 items: 1.5 million rows over all 36 letters, 11 MB). So letters are learnt, most
// often typed first, only while those learnt hold fewer rows than a budget; the others are learnt by their first
// query, as before (100,000 items: "t" and "s", 3 MB over a program of 57). (The budget also keeps the passes from
// pushing letters out of the connection's memory, to be walked again on the next pass.)
class FirstKeystrokes final : public IdleReads {
public:
    static constexpr qint64 kRowBudget = 100'000;
    static constexpr int kLetterCount = 36;

    void restart() override { m_next = 0; }
    bool step(store::TesraDb& db) override;

private:
    int m_next = 0;
    // The items each letter matched when it was last walked or brought up to date; 0 while it is not known.
    std::array<qint64, kLetterCount> m_matches{};
};

} // namespace tesra::repo
