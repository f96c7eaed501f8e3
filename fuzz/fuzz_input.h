#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QEventLoop>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

// What every harness shares: its input as bytes or text, split into fields, and a loud stop when the code
// under test breaks a promise that no sanitizer watches.
namespace tesra::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

// An input of several fields (a pattern and its subject, a file and its name): the fields are separated by
// the ASCII record separator, which no parser gives a meaning, so the fuzzer can grow each field alone.
inline QList<QByteArray> fields(const uint8_t* data, size_t size, qsizetype count) {
    QList<QByteArray> parts = bytes(data, size).split('\x1e');
    while (parts.size() > count)
        parts[count - 1] += '\x1e' + parts.takeAt(count);
    while (parts.size() < count)
        parts.append(QByteArray());
    return parts;
}

// A broken promise: libFuzzer keeps the input that led here as a crash.
[[noreturn]] inline void fail(const char* what, const QString& detail = {}) {
    std::fprintf(stderr, "fuzz: %s: %s\n", what, detail.toUtf8().constData());
    std::abort();
}

namespace detail {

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

} // namespace detail

// Runs a task to its end on an event loop of its own and returns what it gave, rethrowing what it threw. The test
// suite's await() names its caller with std::source_location, which clang 14 cannot build against libstdc++ 12.
template <typename T>
T finished(QCoro::Task<T> task) {
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::drive(std::move(task), result, error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void finished(QCoro::Task<void> task) {
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto driver = detail::drive(std::move(task), error, done, loop);
    if (!done) loop.exec();
    if (error) std::rethrow_exception(error);
}

} // namespace tesra::fuzz
