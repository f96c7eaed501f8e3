#pragma once

#include <QtGlobal>

#include <chrono>

namespace tesra::sync {

// How many pulled items the next write slice takes, so that one slice holds the event loop for about the
// budget. The cost per item is learnt from the slices written so far: it rises at once after a slow slice and
// falls by at most half per slice, and a slice at most doubles. Sizing from the last slice alone let one quick
// slice (warm pages, no index merge) size the next one many times past the budget.
class SliceSizer {
public:
    static constexpr qsizetype kFirst = 25;
    static constexpr qsizetype kMin = 5;
    static constexpr qsizetype kMax = 500;

    explicit SliceSizer(std::chrono::milliseconds budget) : m_budgetMs(double(budget.count())) {}

    [[nodiscard]] qsizetype next() const { return m_next; }
    void written(qsizetype items, std::chrono::nanoseconds took);

private:
    double m_budgetMs;
    double m_msPerItem = 0; // 0: nothing written yet
    qsizetype m_next = kFirst;
};

} // namespace tesra::sync
