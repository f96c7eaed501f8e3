#pragma once

#include "data/store/ranking/connection_state.h"

#include <QSet>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tesra::store {

// The newest rows of the last large ties met at the cut of a relevance page, for one connection and one
// snapshot of it. Finding them reads the creation time of each tied row or walks the items newest first (2-3 ms
// for a tie of a thousand rows among a million items), and the next keystrokes of a word meet the same tie again
// ("librar", "library" rank the same rows alike).
class TieMemory {
public:
    // The `needed` newest rows of the tie, newest first, when this snapshot found them before (or more of them).
    // Any other state of the connection forgets every tie.
    [[nodiscard]] std::optional<std::vector<qint64>> find(ConnectionState state, const QSet<qint64>& tied,
                                                          size_t needed);
    void keep(ConnectionState state, QSet<qint64> tied, size_t needed, std::vector<qint64> newest);

    // The ties kept at most, and their rows at most: typing goes back and forth over a few words, each keystroke
    // with a tie of its own.
    static constexpr size_t kKept = 16;
    static constexpr qsizetype kKeptRows = 65'536;

private:
    struct Kept {
        QSet<qint64> tied;
        size_t needed = 0;
        std::vector<qint64> newest;
    };
    ConnectionState m_state;
    // The most recent first.
    std::vector<Kept> m_kept;
};

} // namespace tesra::store
