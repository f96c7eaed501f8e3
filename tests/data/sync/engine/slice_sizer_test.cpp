/*
 * Feeds a sizer with a 12 ms budget a history of slices, each a weight and the time it took, and
 * checks the weight it offers for the next one. Each row of the table stands alone, and the rows
 * together pin the first size, both limits, the cap on growth and how slowly the cost estimate
 * falls.
 */
#include "data/sync/engine/slice_sizer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tesra::sync;
using namespace std::chrono_literals;

namespace {

TEST(SliceSizer, SlicesFollowTheCostPerUnitWithoutOvershootingAfterAQuickOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<qsizetype, std::chrono::microseconds>> written; // weight, time taken
        qsizetype next;
    };
    const Case cases[] = {
        {"nothing written yet", {}, SliceSizer::kFirst},
        {"a slice on budget keeps its size", {{4'096, 12ms}}, 4'096},
        {"a slow slice shrinks the next at once", {{4'096, 24ms}}, 2'048},
        {"no slice below the least, however slow", {{4'096, 2s}}, SliceSizer::kMin},
        {"a quick slice grows the next by half at most", {{4'096, 1ms}}, 6'144},
        {"an instant slice still grows it by half only", {{4'096, 0us}}, 6'144},
        {"growth stops at the most", {{200'000, 1ms}}, SliceSizer::kMax},
        {"growth stops at the budget", {{4'096, 6ms}, {8'192, 12ms}, {8'192, 12ms}}, 8'192},
        // After 8 ms per 1,024 units, a quick slice lowers the estimate by a quarter only: 12 ms then fit 2,048,
        // not 24,576.
        {"one quick slice after a slow one", {{1'024, 8ms}, {3'072, 1'500us}}, 2'048},
        {"the estimate falls by a quarter per slice", {{1'024, 8ms}, {2'048, 1ms}, {4'096, 1ms}}, 2'730},
    };
    for (const Case& c : cases) {
        SliceSizer sizer(12ms);
        // Order matters, as each estimate builds on the one before: in the last case 8 ms per
        // 1,024 units falls to 6 and then 4.5, so 12 ms fit 2,730.
        for (const auto& [weight, took] : c.written)
            sizer.written(weight, took);
        EXPECT_EQ(sizer.next(), c.next) << c.what;
    }
}

} // namespace
