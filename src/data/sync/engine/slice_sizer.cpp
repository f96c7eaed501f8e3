#include "data/sync/engine/slice_sizer.h"

#include <algorithm>

namespace tesra::sync {

void SliceSizer::written(qsizetype weight, std::chrono::nanoseconds took) {
    if (weight <= 0) return;
    // A slice too quick for the clock still costs something: no estimate of zero, no division by it.
    const double perUnit = std::max(std::chrono::duration<double, std::milli>(took).count(), 0.01) / double(weight);
    m_msPerUnit = m_msPerUnit == 0 ? perUnit : std::max(perUnit, m_msPerUnit * 3 / 4);
    const auto fits = qsizetype(m_budgetMs / m_msPerUnit);
    m_next = std::clamp(fits, kMin, std::max(kMin, std::min(kMax, 3 * weight / 2)));
}

} // namespace tesra::sync
