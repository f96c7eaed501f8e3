#pragma once

#include "data/repo/results/idle_reads.h"

#include <memory>

namespace tesra::repo {

// The typed terms a relevance page met before the reader's connection knew them, learnt while it has nothing else
// to read. Such a page is answered by a walk that keeps only the rows that can make it; learning the term gathers
// every row it matches, which costs several times that, so it waits until no read does. The next query of the
// term (the same word typed again, or the next keystroke of an AND) then walks only the rows that can make its
// page. The idle work handed over (the first keystrokes) runs once no term waits.
class WantedTerms final : public IdleReads {
public:
    explicit WantedTerms(std::unique_ptr<IdleReads> then) : m_then(std::move(then)) {}

    void restart() override {
        if (m_then) m_then->restart();
    }
    bool step(store::TesraDb& db) override;

private:
    std::unique_ptr<IdleReads> m_then;
};

} // namespace tesra::repo
