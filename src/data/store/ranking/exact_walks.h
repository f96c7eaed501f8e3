#pragma once

#include "data/store/ranking/connection_state.h"
#include "data/store/ranking/phrase_cells.h"

#include <QByteArray>
#include <QList>

#include <memory_resource>
#include <vector>

namespace tesra::store {

// The exact phrases walked last for phrases typed on, as of one state of the connection: the next keystroke of
// the phrase walks the same ones. Bounded in walks and rows.
class ExactWalks {
public:
    // Rows as a walk gathers them.
    using Hits = std::pmr::vector<PhraseCells::Hit>;

    // The hits of the phrase's tokens walked with these weights in this state of the connection; null when they
    // were not. A state other than the walks' own forgets them all.
    [[nodiscard]] const Hits* find(const ConnectionState& state, const QList<QByteArray>& tokens,
                                   const std::vector<double>& weights);
    // Keeps the hits of a walk made in the state last given to find, newest first; the oldest go beyond kKept
    // walks or kMostRows rows, though never the one just kept.
    const Hits& keep(QList<QByteArray> tokens, std::vector<double> weights, Hits hits);

    [[nodiscard]] size_t size() const { return m_walks.size(); }

    static constexpr size_t kKept = 6;
    static constexpr size_t kMostRows = 65'536;

private:
    struct Walk {
        QList<QByteArray> tokens;
        std::vector<double> weights;
        Hits hits;
    };
    std::vector<Walk> m_walks;
    ConnectionState m_state;
};

} // namespace tesra::store
