#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tesra::bench {

// Work to do once every benchmark has run, before the program's statics are destroyed: a store kept loaded
// across benchmarks has threads of its own, which must stop while what they use (the query parser's patterns,
// the application object) still exists.
inline std::vector<std::function<void()>>& endings() {
    static std::vector<std::function<void()>> pending;
    return pending;
}

inline void atEnd(std::function<void()> ending) { endings().push_back(std::move(ending)); }

// Runs them newest first, as statics would be.
inline void runEndings() {
    auto& pending = endings();
    while (!pending.empty()) {
        auto ending = std::move(pending.back());
        pending.pop_back();
        ending();
    }
}

} // namespace tesra::bench
