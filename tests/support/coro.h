#pragma once

#include <QCoroTask>

namespace tesra::test {

// Runs a task to completion on the test's event loop and returns its result.
template <typename T>
T await(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

} // namespace tesra::test
