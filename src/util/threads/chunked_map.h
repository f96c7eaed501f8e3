#pragma once

#include <QList>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class QException;

// Maps a function over the indices [0, count) on Qt's global thread pool, in chunks that the pool's jobs and the
// waiting thread take one after another, so an uneven item (one long text among short ones) holds up one chunk
// only. Results come back in index order.
//
// Only the pool's start of a job happens inside Qt; each job is marked as handed over (hand_over.h), so it sees
// what the caller prepared. Every job ends its chunks under a lock of ours, and the waiting thread takes that
// lock before it returns, so ThreadSanitizer sees each chunk's results, and every use of the caller's data, end
// before the caller goes on.
//
// As with Qt's own maps, an exception thrown by the function stops the map from starting further chunks; it is
// passed on to the waiting thread once the running chunks have ended: a QException as itself, any other wrapped
// in a QUnhandledException. The pool gets as many jobs as it has free threads, never more (a blocking map on a
// busy pool runs on the calling thread alone); an asynchronous map queues one job even on a full pool.
namespace tesra::threads {
namespace detail {

class ChunkedRun : public std::enable_shared_from_this<ChunkedRun> {
public:
    explicit ChunkedRun(qsizetype count);
    virtual ~ChunkedRun();
    ChunkedRun(const ChunkedRun&) = delete;
    ChunkedRun& operator=(const ChunkedRun&) = delete;

    // Gives the global pool as many jobs as the chunks can use and it has free threads for; `queueOne` queues
    // a first job even when none is free.
    void start(bool queueOne);
    // Takes chunks on the calling thread until none is left or the run stopped.
    void work();
    // No chunk starts from now on; the running ones end.
    void stop();
    // Returns once no thread runs a chunk and none is left to start; `help` takes the chunks left on the calling
    // thread first. Rethrows what a chunk threw, once.
    void wait(bool help);
    [[nodiscard]] bool stopped() const { return m_stopped.load(); }

protected:
    virtual void runRange(qsizetype begin, qsizetype end) const = 0;

private:
    void failed();

    const qsizetype m_count;
    const qsizetype m_chunkSize;
    const qsizetype m_chunks;
    std::atomic<qsizetype> m_nextChunk{0};
    std::atomic<bool> m_stopped{false};
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_busy = 0;                      // threads inside work(), under m_mutex
    std::unique_ptr<QException> m_error; // the first exception a chunk threw, under m_mutex
};

template <typename Fn>
class ForRun final : public ChunkedRun {
public:
    ForRun(qsizetype count, Fn fn) : ChunkedRun(count), m_fn(std::move(fn)) {}

private:
    void runRange(qsizetype begin, qsizetype end) const override {
        for (qsizetype i = begin; i < end; ++i)
            m_fn(i);
    }

    const Fn m_fn;
};

template <typename R>
class ResultsRun : public ChunkedRun {
public:
    explicit ResultsRun(qsizetype count) : ChunkedRun(count), m_results(count), m_out(m_results.data()) {}
    // Once the run has ended; a stopped run has no results.
    QList<R> take() { return this->stopped() ? QList<R>() : std::move(m_results); }

protected:
    QList<R> m_results;
    R* const m_out; // each chunk writes its own slots; the list is never detached while jobs run
};

template <typename R, typename Fn>
class MappedRun final : public ResultsRun<R> {
public:
    MappedRun(qsizetype count, Fn fn) : ResultsRun<R>(count), m_fn(std::move(fn)) {}

private:
    void runRange(qsizetype begin, qsizetype end) const override {
        for (qsizetype i = begin; i < end; ++i)
            this->m_out[i] = m_fn(i);
    }

    const Fn m_fn;
};

template <typename Fn>
using MappedResult = std::decay_t<std::invoke_result_t<const std::decay_t<Fn>&, qsizetype>>;

} // namespace detail

// Runs fn(i) for every i in [0, count) on the calling thread and the pool's free threads; returns once all
// calls have ended.
template <typename Fn>
void blockingFor(qsizetype count, Fn&& fn) {
    if (count <= 0) return;
    const auto run = std::make_shared<detail::ForRun<std::decay_t<Fn>>>(count, std::forward<Fn>(fn));
    run->start(/*queueOne=*/false);
    run->wait(/*help=*/true);
}

// fn(i) for every i in [0, count), in index order; runs as blockingFor does.
template <typename Fn>
QList<detail::MappedResult<Fn>> blockingMapped(qsizetype count, Fn&& fn) {
    using R = detail::MappedResult<Fn>;
    static_assert(std::is_default_constructible_v<R>, "results are written into a list made beforehand");
    if (count <= 0) return {};
    const auto run = std::make_shared<detail::MappedRun<R, std::decay_t<Fn>>>(count, std::forward<Fn>(fn));
    run->start(/*queueOne=*/false);
    run->wait(/*help=*/true);
    return run->take();
}

// A map running on the pool, from mapped(). Its results are awaited by the thread that holds it, which takes the
// chunks still left meanwhile. Being dropped (or assigned over) cancels the map and waits for its running chunks,
// as they use the caller's data; what they threw is then dropped with it.
template <typename R>
class ChunkedFuture {
public:
    ChunkedFuture() = default;
    explicit ChunkedFuture(std::shared_ptr<detail::ResultsRun<R>> run) : m_run(std::move(run)) {}
    ChunkedFuture(ChunkedFuture&& other) noexcept = default;
    ChunkedFuture& operator=(ChunkedFuture&& other) noexcept {
        if (this != &other) {
            settle();
            m_run = std::move(other.m_run);
            m_failure = std::move(other.m_failure);
        }
        return *this;
    }
    ChunkedFuture(const ChunkedFuture&) = delete;
    ChunkedFuture& operator=(const ChunkedFuture&) = delete;
    ~ChunkedFuture() { settle(); }

    // Every result in index order, once all are there; rethrows what the function threw. The results are taken
    // out: a second call returns none. A cancelled map has none.
    QList<R> results() {
        if (!m_run) return {};
        waitForFinished();
        return m_run->take();
    }

    // No chunk starts from now on.
    void cancel() {
        if (m_run) m_run->stop();
    }

    // Returns once the map has ended; rethrows what the function threw.
    void waitForFinished() {
        if (m_failure) std::rethrow_exception(m_failure);
        if (!m_run) return;
        try {
            m_run->wait(/*help=*/true);
        } catch (...) {
            m_failure = std::current_exception();
            throw;
        }
    }

private:
    void settle() noexcept {
        m_failure = nullptr;
        if (!m_run) return;
        m_run->stop();
        try {
            m_run->wait(/*help=*/false);
        } catch (...) {
            // Nobody asked for the results; their failure goes with them.
        }
        m_run.reset();
    }

    std::shared_ptr<detail::ResultsRun<R>> m_run;
    std::exception_ptr m_failure; // what the map threw, for every later wait
};

// Starts fn(i) for every i in [0, count) on the pool and returns at once; see ChunkedFuture.
template <typename Fn>
ChunkedFuture<detail::MappedResult<Fn>> mapped(qsizetype count, Fn&& fn) {
    using R = detail::MappedResult<Fn>;
    static_assert(std::is_default_constructible_v<R>, "results are written into a list made beforehand");
    if (count <= 0) return {};
    auto run = std::make_shared<detail::MappedRun<R, std::decay_t<Fn>>>(count, std::forward<Fn>(fn));
    run->start(/*queueOne=*/true);
    return ChunkedFuture<R>(std::move(run));
}

} // namespace tesra::threads
