#include "data/sync/engine/slice_sizer.h"

#include <algorithm>

namespace tesra::sync {

void SliceSizer::written(qsizetype items, std::chrono::nanoseconds took) {
    if (items <= 0) return;
    // A slice too quick for the clock still costs something: no estimate of zero, no division by it.
    const double perItem = std::max(std::chrono::duration<double, std::milli>(took).count(), 0.01) / double(items);
    m_msPerItem = m_msPerItem == 0 ? perItem : std::max(perItem, m_msPerItem / 2);
    const auto fits = qsizetype(m_budgetMs / m_msPerItem);
    m_next = std::clamp(fits, kMin, std::max(kMin, std::min(kMax, 2 * items)));
}

} // namespace tesra::sync
