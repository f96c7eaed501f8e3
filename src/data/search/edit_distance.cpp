#include "data/search/edit_distance.h"

#include <algorithm>
#include <array>

namespace tesra::search {
namespace {

// Larger than any distance looked for, and far from overflowing when one is added.
constexpr int kFar = 1 << 20;

// One row of the band: the cells j - i in [-bound, bound] at 1 .. 2 * bound + 1, with a far cell either side, so
// no alignment leaves the band. The cell of (i - 1, j) is then one slot right of (i, j), that of (i - 1, j - 1)
// and of (i - 2, j - 2) the same slot.
using Row = std::array<int, 2 * kMostEdits + 3>;

} // namespace

std::optional<int> boundedEditDistance(QStringView typed, QStringView word, int bound) {
    bound = std::clamp(bound, 0, kMostEdits);
    const qsizetype m = typed.size();
    // A beginning longer than m + bound is more than bound edits away, as is a word shorter than m - bound.
    const qsizetype n = std::min(word.size(), m + bound);
    if (n < m - bound) return std::nullopt;
    // Of the first bound + 1 typed characters at least one is kept, as itself, within the band (a swap keeps
    // both): a word that has none of them there is too far without filling a row.
    if (m > bound) {
        bool kept = false;
        for (qsizetype i = 0; i <= bound && !kept; ++i) {
            for (qsizetype j = std::max<qsizetype>(0, i - bound); j <= std::min(n - 1, i + bound) && !kept; ++j)
                kept = typed[i] == word[j];
        }
        if (!kept) return std::nullopt;
    }
    const auto slot = [bound](qsizetype i, qsizetype j) { return size_t(j - i + bound + 1); };

    Row before{};
    Row previous{};
    Row current{};
    before.fill(kFar);
    previous.fill(kFar);
    for (qsizetype j = 0; j <= std::min<qsizetype>(n, bound); ++j)
        previous[slot(0, j)] = int(j);
    for (qsizetype i = 1; i <= m; ++i) {
        current.fill(kFar);
        int rowBest = kFar;
        for (qsizetype j = std::max<qsizetype>(0, i - bound); j <= std::min(n, i + bound); ++j) {
            const size_t k = slot(i, j);
            int cell = int(i);
            if (j > 0) {
                const int changed = typed[i - 1] == word[j - 1] ? 0 : 1;
                cell = std::min({previous[k + 1] + 1, current[k - 1] + 1, previous[k] + changed});
                if (i > 1 && j > 1 && typed[i - 1] == word[j - 2] && typed[i - 2] == word[j - 1])
                    cell = std::min(cell, before[k] + 1);
            }
            current[k] = cell;
            rowBest = std::min(rowBest, cell);
        }
        // Later rows never need fewer edits than the best of this one.
        if (rowBest > bound) return std::nullopt;
        before = previous;
        previous = current;
    }
    int edits = kFar;
    if (n < m) {
        edits = previous[slot(m, n)];
    } else {
        for (qsizetype j = m; j <= n; ++j)
            edits = std::min(edits, previous[slot(m, j)]);
    }
    if (edits > bound) return std::nullopt;
    return edits;
}

} // namespace tesra::search
