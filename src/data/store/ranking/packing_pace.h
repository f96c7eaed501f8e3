#pragma once

#include "data/store/ranking/phrase_cells.h"

#include <algorithm>
#include <functional>
#include <memory_resource>
#include <vector>

namespace tesra::store {

// Scratch as large as the rows, dropped once the cells are packed, from the caller's working memory: a walk's own
// keeps its pages for the next walk (fresh pages from the system fault in one at a time, tens of milliseconds for
// a letter of a million items, during which a read asked for could not start).
template <typename T>
using PackingScratch = std::pmr::vector<T>;

// Calls a packing's giveWay between its passes and every kGiveWayRows rows within one.
class PackingPace {
public:
    explicit PackingPace(const std::function<void()>& giveWay) : m_giveWay(giveWay) {}
    // Before each pass.
    void pass() {
        m_rows = 0;
        if (m_giveWay) m_giveWay();
    }
    // At each row of a pass.
    void row() {
        if (++m_rows == PhraseCells::kGiveWayRows) pass();
    }
    // Sizes scratch to `size` rows a step at a time: its pages may come fresh from the system, and in a virtual
    // machine each takes some microseconds to fault in (a letter of a million items: tens of milliseconds).
    template <typename T>
    void resize(PackingScratch<T>& scratch, size_t size) {
        scratch.reserve(size);
        while (scratch.size() < size) {
            pass();
            scratch.resize(std::min(size, scratch.size() + PhraseCells::kGiveWayRows));
        }
    }
    // Copies scratch to an array of its own size, a step at a time.
    template <typename T>
    void copy(const PackingScratch<T>& from, std::vector<T>& to) {
        to.clear();
        to.reserve(from.size());
        for (size_t at = 0; at < from.size(); at += PhraseCells::kGiveWayRows) {
            pass();
            to.insert(to.end(), from.begin() + qsizetype(at),
                      from.begin() + qsizetype(std::min(from.size(), at + PhraseCells::kGiveWayRows)));
        }
    }

private:
    const std::function<void()>& m_giveWay;
    size_t m_rows = 0;
};

} // namespace tesra::store
