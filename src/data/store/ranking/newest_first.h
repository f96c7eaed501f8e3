#pragma once

#include <cstddef>
#include <vector>

namespace tesra::store {

// Trims a list kept newest first to at most `most` entries holding at most `mostRows` rows between them, the
// oldest going first; the newest stays whatever its rows, as it was kept to be used at once.
template <typename T, typename RowsOf>
void dropOldestBeyond(std::vector<T>& newestFirst, size_t most, size_t mostRows, RowsOf rowsOf) {
    size_t rows = 0;
    for (size_t i = 0; i < newestFirst.size(); ++i) {
        rows += size_t(rowsOf(newestFirst[i]));
        if (i > 0 && (i >= most || rows > mostRows)) {
            newestFirst.resize(i);
            return;
        }
    }
}

} // namespace tesra::store
