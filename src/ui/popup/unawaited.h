#pragma once

#include <QCoroTask>

#include <exception>

namespace tesra::ui {

// Starts repository work the window does not wait for (a query, a sync, a page): the coroutine runs on by itself
// and a failure there stays with the repository, which reports its own.
inline QCoro::Task<void> unawaited(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
    }
}

} // namespace tesra::ui
