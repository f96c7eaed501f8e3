#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace tesra::voice {

// A pool of exactly one worker thread that runs jobs in submission order, so the recogniser and the
// punctuation runtime are only ever used from that one thread.
class DecodePool {
public:
    DecodePool();
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    // A job whose future holds its result or its exception. After shutdown a job is never run and its
    // future reports a broken promise.
    template <typename F>
    auto submit(F fn) -> std::shared_future<std::invoke_result_t<F>> {
        using T = std::invoke_result_t<F>;
        auto task = std::make_shared<std::packaged_task<T()>>(std::move(fn));
        std::shared_future<T> result = task->get_future().share();
        enqueue([task] { (*task)(); });
        return result;
    }

    // Drops the queued jobs (their futures break) and waits for the running one. Safe to call twice.
    void shutdown();

private:
    void enqueue(std::function<void()> job);
    void loop();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

template <typename T>
[[nodiscard]] bool isReady(const std::shared_future<T>& future) {
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace tesra::voice
