/*
 * Runs queued jobs one by one on a single thread: enqueue() appends under m_lock and wakes loop(),
 * which takes the oldest job and runs it with the lock released.
 */
#include "voice_worker/engine/decode_pool.h"

namespace tesra::voice {

DecodePool::DecodePool() : m_thread([this] { loop(); }) {}

DecodePool::~DecodePool() { shutdown(); }

void DecodePool::enqueue(std::function<void()> job) {
    const std::lock_guard guard(m_lock);
    if (m_stopping) return; // dropping the job breaks its promise
    m_jobs.push_back(std::move(job));
    m_wake.notify_one();
}

void DecodePool::shutdown() {
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
        dropped.swap(m_jobs);
        m_wake.notify_one();
    }
    // Destroyed outside the lock and before the join, so those waiting on dropped jobs learn of it
    // without waiting for the running one.
    dropped.clear();
    if (m_thread.joinable()) m_thread.join();
}

void DecodePool::loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [&] { return m_stopping || !m_jobs.empty(); });
            // An empty queue after the wait can only mean shutdown.
            if (m_jobs.empty()) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}

} // namespace tesra::voice
