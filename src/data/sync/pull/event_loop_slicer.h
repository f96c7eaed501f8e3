#pragma once

#include "data/sync/engine/slice_sizer.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QElapsedTimer>

#include <chrono>

namespace tesra::sync {

// Lets the event loop run once the current slice of a long loop on it has used its budget (SliceSizer::kBudget).
class EventLoopSlicer {
public:
    EventLoopSlicer() { m_watch.start(); }
    [[nodiscard]] bool spent() const { return m_watch.elapsed() >= SliceSizer::kBudget.count(); }
    QCoro::Task<void> yield(std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        co_await QCoro::sleepFor(pause);
        m_watch.restart();
    }

private:
    QElapsedTimer m_watch;
};

} // namespace tesra::sync
