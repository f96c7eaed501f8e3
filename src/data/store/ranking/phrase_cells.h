#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace tesra::store {

// The rows a one-phrase query of the word index matches, grouped by the only two things their bm25 scores
// differ by: the row's weighted hit count f and its token count d (idf and the average length are the same
// for every row of the query). The score improves as f grows and worsens as d grows, so within one f the rows
// are in score order by d alone, whatever the average length is at the time; a merge over the f groups walks
// the rows best first and stops after the page, without scoring every match.
class PhraseCells {
public:
    struct Ranked {
        quint32 row = 0;
        double score = 0;
        friend bool operator==(const Ranked&, const Ranked&) = default;
    };

    struct Hit {
        quint32 row = 0;
        double f = 0;
        qint32 d = 0;
    };
    // All the rows at once (sorted once, where adding them one by one would shift the cells each time).
    static PhraseCells of(std::vector<Hit> hits);

    void add(const Hit& hit);
    // Takes the rows out wherever they are: a scan of every row, for the few rows rewritten since a walk.
    void remove(const std::vector<quint32>& rows);
    [[nodiscard]] qint64 rowCount() const { return m_rows; }
    [[nodiscard]] qint64 cellCount() const { return qint64(m_cells.size()); }

    // Calls visit(row, f, d) for every row, in no particular order.
    template <typename Visit>
    void forEachRow(const Visit& visit) const {
        for (const Cell& cell : m_cells) {
            for (const quint32 row : cell.rows)
                visit(row, cell.f, cell.d);
        }
    }

    // The rows by score, best (lowest) first, up to the `limit`-th and every row scoring the same as it; `score`
    // is the query's score of a row of hit count f and length d, falling as f grows and rising as d grows.
    // Rows of one score come in no particular order.
    template <typename Score>
    [[nodiscard]] std::vector<Ranked> best(int limit, const Score& score) const;

private:
    struct Cell {
        double f = 0;
        qint32 d = 0;
        std::vector<quint32> rows;
    };
    // Where the cell of (f, d) is or belongs: by f descending, then d ascending.
    [[nodiscard]] std::vector<Cell>::iterator placeOf(double f, qint32 d);

    std::vector<Cell> m_cells;
    qint64 m_rows = 0;
};

template <typename Score>
std::vector<PhraseCells::Ranked> PhraseCells::best(int limit, const Score& score) const {
    std::vector<Ranked> out;
    if (limit <= 0) return out;
    // The next cell of each f group, the best on top.
    struct Next {
        double score;
        size_t cell;
        size_t end;
    };
    const auto worse = [](const Next& a, const Next& b) { return a.score > b.score; };
    std::vector<Next> heads;
    for (size_t start = 0; start < m_cells.size();) {
        size_t end = start + 1;
        while (end < m_cells.size() && m_cells[end].f == m_cells[start].f)
            ++end;
        heads.push_back({score(m_cells[start].f, m_cells[start].d), start, end});
        start = end;
    }
    std::make_heap(heads.begin(), heads.end(), worse);
    bool full = false;
    double cut = 0;
    while (!heads.empty()) {
        std::pop_heap(heads.begin(), heads.end(), worse);
        const Next next = heads.back();
        heads.pop_back();
        // Every cell left scores at least this one: past the limit-th row's score, nothing more can make it.
        if (full && next.score > cut) break;
        for (const quint32 row : m_cells[next.cell].rows)
            out.push_back({row, next.score});
        if (!full && out.size() >= size_t(limit)) {
            full = true;
            cut = next.score;
        }
        if (next.cell + 1 < next.end) {
            const Cell& after = m_cells[next.cell + 1];
            heads.push_back({score(after.f, after.d), next.cell + 1, next.end});
            std::push_heap(heads.begin(), heads.end(), worse);
        }
    }
    return out;
}

} // namespace tesra::store
