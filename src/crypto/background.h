#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include "util/threads/hand_over.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tesra::crypto {

// What a background computation produced: its value or the exception it threw. The exception travels as a
// value because a QFuture that carries an exception is cancelled, and QFutureWatcher then never reports it
// finished, leaving the awaiting coroutine suspended for good.
template <typename T>
struct BackgroundOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    // Marks the hand-over of the value from the worker to the awaiting thread (util/threads/hand_over.h).
    threads::HandOverKey handOver;
};

// Ends `promise` with `outcome`, on the worker: the awaiting thread then sees all the work wrote.
template <typename T>
void settleInBackground(QPromise<BackgroundOutcome<T>>& promise, BackgroundOutcome<T> outcome) {
    outcome.handOver.release();
    promise.addResult(std::move(outcome));
    promise.finish();
}

// Starts `work` through `start`, which runs the job it is given once, on some worker (a pool's start, a
// caller's own queue); the future ends with what `work` produced or threw.
template <typename Start, typename Fn>
requires std::is_invocable_v<Start&, std::function<void()>> QFuture<BackgroundOutcome<std::invoke_result_t<Fn>>>
startInBackground(Start&& start, Fn work) {
    using Outcome = BackgroundOutcome<std::invoke_result_t<Fn>>;
    auto promise = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = promise->future();
    promise->start();
    start(std::function<void()>(threads::handedOver([promise, work = std::move(work)]() mutable {
        Outcome outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        const threads::HandOverKey key = outcome.handOver;
        settleInBackground(*promise, std::move(outcome));
        key.leavePromise(std::move(promise));
    })));
    return future;
}

// Starts a slow, self-contained computation (an Argon2id derivation) on the global thread pool. `work` must
// own everything it touches. Build the callable in an ordinary function and hand the future to
// awaitBackground: GCC 12 miscompiles lambdas that capture coroutine parameters. On `pool`, a pool of the
// caller's, which bounds how many such computations run at once.
template <typename Fn>
QFuture<BackgroundOutcome<std::invoke_result_t<Fn>>> startInBackground(QThreadPool& pool, Fn work) {
    return startInBackground([&pool](std::function<void()> job) { pool.start(std::move(job)); }, std::move(work));
}

// The same on the global thread pool.
template <typename Fn>
QFuture<BackgroundOutcome<std::invoke_result_t<Fn>>> startInBackground(Fn work) {
    return startInBackground(*QThreadPool::globalInstance(), std::move(work));
}

// Resumes on the awaiting coroutine's own thread, so the UI loop keeps painting meanwhile; rethrows what the
// computation threw.
template <typename T>
QCoro::Task<T> awaitBackground(QFuture<BackgroundOutcome<T>> future) {
    BackgroundOutcome<T> outcome = co_await future;
    outcome.handOver.acquire();
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

} // namespace tesra::crypto
