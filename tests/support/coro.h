#pragma once

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <source_location>

namespace tesra::test {

namespace detail {

// Sanitizers slow everything down several times; a wait that is generous in a plain build is not there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 5;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
inline constexpr int kSanitizerSlowdown = 5;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

template <typename T>
QCoro::Task<void> drive(QCoro::Task<T> task, std::optional<T>& result, std::exception_ptr& error, bool& done,
                        QEventLoop& loop) {
    try {
        result.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

inline QCoro::Task<void> drive(QCoro::Task<void> task, std::exception_ptr& error, bool& done, QEventLoop& loop) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
    loop.quit();
}

// Ends the test binary with a failure that names the awaited task. Returning instead would leave the task
// suspended with references into the test's locals, which the next event loop would resume into after the test
// had destroyed them: a crash somewhere else, long after, naming nothing.
[[noreturn]] inline void timedOut(std::chrono::milliseconds limit, const std::source_location& where) {
    std::fprintf(stderr, "%s:%u: test::await timed out after %lld ms: the task awaited in %s never finished\n",
                 where.file_name(), unsigned(where.line()), static_cast<long long>(limit.count()),
                 where.function_name());
    ADD_FAILURE_AT(where.file_name(), int(where.line()))
        << "test::await timed out after " << limit.count() << " ms in " << where.function_name();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(1);
}

// Runs the loop until the task is done or the limit passes; the limit fails the test.
inline void runUntilDone(QEventLoop& loop, const bool& done, std::chrono::milliseconds limit,
                         const std::source_location& where) {
    if (done) return;
    QTimer guard;
    guard.setSingleShot(true);
    bool expired = false;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        expired = true;
        loop.quit();
    });
    guard.start(limit);
    loop.exec();
    if (!done && expired) timedOut(limit, where);
}

} // namespace detail

// How long await() waits for a task before it fails the test: far beyond what any task of the suite takes, so
// it only ends a test that would otherwise hang until the runner kills it without saying where.
inline std::chrono::milliseconds awaitLimit() { return std::chrono::milliseconds(20'000 * detail::kSanitizerSlowdown); }

// Runs a task to completion on a nested event loop and returns its result, rethrowing what it threw. A task
// still running after `limit` fails the test, naming the line that awaited it.
// (QCoro::waitFor never returns when the task throws, so tests use this instead.)
template <typename T>
T await(QCoro::Task<T>&& task, std::chrono::milliseconds limit,
        std::source_location where = std::source_location::current()) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::drive(std::move(task), result, error, done, loop);
    detail::runUntilDone(loop, done, limit, where);
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void>&& task, std::chrono::milliseconds limit,
                  std::source_location where = std::source_location::current()) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::drive(std::move(task), error, done, loop);
    detail::runUntilDone(loop, done, limit, where);
    if (error) std::rethrow_exception(error);
}

template <typename T>
T await(QCoro::Task<T>&& task, std::source_location where = std::source_location::current()) {
    return await(std::move(task), awaitLimit(), where);
}

inline void await(QCoro::Task<void>&& task, std::source_location where = std::source_location::current()) {
    await(std::move(task), awaitLimit(), where);
}

} // namespace tesra::test
