#pragma once

#include "util/coro/abandoned_frame.h"

#include <coroutine>
#include <deque>
#include <memory>

namespace tesra::ai {

// Serialises the requests of one server: each waits for the one before it to finish, successfully or not,
// so a server never has more than one request in flight and a reply line needs no identifier.
class RequestChain {
public:
    // Holding a turn means it is this request's go; dropping it lets the next one run.
    class Turn {
    public:
        explicit Turn(RequestChain* chain) : m_chain(chain) {}
        Turn(Turn&& other) noexcept : m_chain(other.m_chain) { other.m_chain = nullptr; }
        Turn& operator=(Turn&&) = delete;
        ~Turn() {
            if (m_chain) m_chain->release();
        }

    private:
        RequestChain* m_chain;
    };

    class Awaiter {
    public:
        explicit Awaiter(RequestChain& chain) : m_chain(chain) {}
        [[nodiscard]] bool await_ready() {
            if (m_chain.m_busy) return false;
            m_chain.m_busy = true;
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiter) { m_chain.m_waiting.push_back(waiter); }
        [[nodiscard]] Turn await_resume() { return Turn(&m_chain); }

    private:
        RequestChain& m_chain;
    };

    RequestChain() = default;
    // Requests still waiting for their turn are never resumed: their owner is going.
    ~RequestChain() {
        for (const std::coroutine_handle<> waiter : m_waiting)
            markFrameAbandoned(waiter);
    }
    RequestChain(const RequestChain&) = delete;
    RequestChain& operator=(const RequestChain&) = delete;

    // co_await chain.next() yields a Turn once every earlier request has finished.
    [[nodiscard]] Awaiter next() { return Awaiter(*this); }
    [[nodiscard]] bool busy() const { return m_busy; }

private:
    void release();

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
    // The next turn is handed over from the event loop; a chain destroyed meanwhile hands over nothing.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace tesra::ai
