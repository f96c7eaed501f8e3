#pragma once

#include <QtGlobal>

#include <chrono>

namespace tesra::sync {

// How much the next write slice of pulled items takes, so that one slice holds the event loop for about the
// budget. Sizes are weights (an item weighs its text's length and a fixed share for its row): items run from a
// few characters to thousands, so a count of items gave slices
// from 3 to 40 ms. The cost per unit is learnt from the slices written so far: it rises at once after a slow
// slice and falls by at most a quarter per slice, and a slice grows by at most half. Sizing from the last slice
// alone let one quick slice (warm pages, no index merge) size the next one many times past the budget.
//
// The same slice costs from one to six times its usual time on a busy machine, whatever its size: after a run of
// quick slices (falling by half, growing twofold) a slice sized from them met a slow moment at 60-80 ms. So the
// estimate falls slowly, and no slice weighs more than kMax (about 10 ms at the usual cost).
class SliceSizer {
public:
    static constexpr std::chrono::milliseconds kBudget{10};
    static constexpr qsizetype kFirst = 8'000;
    static constexpr qsizetype kMin = 1'000;
    static constexpr qsizetype kMax = 16'000;

    SliceSizer() : SliceSizer(kBudget) {}
    explicit SliceSizer(std::chrono::milliseconds budget) : m_budgetMs(double(budget.count())) {}

    [[nodiscard]] qsizetype next() const { return m_next; }
    void written(qsizetype weight, std::chrono::nanoseconds took);

private:
    double m_budgetMs;
    double m_msPerUnit = 0; // 0: nothing written yet
    qsizetype m_next = kFirst;
};

} // namespace tesra::sync
