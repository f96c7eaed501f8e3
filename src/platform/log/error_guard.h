#pragma once

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tesra::platform {

// The text of an error for the log: its type and message ("std::runtime_error: disk full").
[[nodiscard]] QString errorText(const std::exception_ptr& error);

// Appends `error` to the process's log as an error entry: its type and text, without a stack, which at the
// place an error is caught shows the catching code, never the throwing one.
void reportUncaught(const std::exception_ptr& error, const std::optional<QString>& context = {});

// Runs `work`; an error escaping it goes to the log instead of ending the process. Returns whether
// `work` finished without one. Start-up runs inside one of these.
bool runGuarded(const std::function<void()>& work, const std::optional<QString>& context = {});

// The same guard around a coroutine: awaits `task` and turns an escaping error into an error entry and an
// absent result. Use it for tasks nobody awaits (started from a slot or a timer), whose errors would
// otherwise vanish with the task.
template <typename T>
QCoro::Task<std::optional<T>> guarded(QCoro::Task<T> task, std::optional<QString> context = {}) {
    std::exception_ptr error;
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    reportUncaught(error, context);
    co_return std::nullopt;
}

// For a task without a result: true when it finished without an error.
QCoro::Task<bool> guarded(QCoro::Task<void> task, std::optional<QString> context = {});

} // namespace tesra::platform
