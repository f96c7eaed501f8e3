#include "data/sync/engine/slice_sizer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tesra::sync;
using namespace std::chrono_literals;

namespace {

TEST(SliceSizer, SlicesFollowTheCostPerItemWithoutOvershootingAfterAQuickOne) {
    struct Case {
        const char* what;
        std::vector<std::pair<qsizetype, std::chrono::microseconds>> written; // items, time taken
        qsizetype next;
    };
    const Case cases[] = {
        {"nothing written yet", {}, 25},
        {"a slice on budget keeps its size", {{25, 12ms}}, 25},
        {"a slow slice shrinks the next at once", {{25, 30ms}}, 10},
        {"no slice below five, however slow", {{25, 2s}}, 5},
        {"a quick slice at most doubles", {{25, 1ms}}, 50},
        {"an instant slice still only doubles", {{25, 0us}}, 50},
        {"growth stops at 500", {{400, 1ms}}, 500},
        {"growth stops at the budget", {{25, 6ms}, {50, 12ms}, {50, 12ms}}, 50},
        // After 1 ms per item, a quick slice only halves the estimate: 12 ms then fit 24 items, not 120.
        {"one quick slice after a slow one", {{10, 10ms}, {30, 3ms}}, 24},
        {"the estimate falls by half per slice", {{10, 10ms}, {20, 1ms}, {40, 1ms}}, 48},
    };
    for (const Case& c : cases) {
        SliceSizer sizer(12ms);
        for (const auto& [items, took] : c.written)
            sizer.written(items, took);
        EXPECT_EQ(sizer.next(), c.next) << c.what;
    }
}

} // namespace
