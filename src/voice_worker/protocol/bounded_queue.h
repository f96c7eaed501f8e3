#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace tesra::voice {

// A thread-safe FIFO with a fixed capacity whose put and take both give up after a time limit.
template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : m_capacity(capacity) {}

    // False when the queue stayed full for the whole wait.
    bool put(T value, std::chrono::milliseconds wait) {
        std::unique_lock lock(m_lock);
        if (!m_notFull.wait_for(lock, wait, [&] { return m_items.size() < m_capacity; })) return false;
        m_items.push_back(std::move(value));
        m_notEmpty.notify_one();
        return true;
    }

    // Nothing when the queue stayed empty for the whole wait.
    std::optional<T> take(std::chrono::milliseconds wait) {
        std::unique_lock lock(m_lock);
        if (!m_notEmpty.wait_for(lock, wait, [&] { return !m_items.empty(); })) return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        m_notFull.notify_one();
        return value;
    }

private:
    const std::size_t m_capacity;
    std::mutex m_lock;
    std::condition_variable m_notFull;
    std::condition_variable m_notEmpty;
    std::deque<T> m_items;
};

} // namespace tesra::voice
