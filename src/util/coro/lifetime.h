#pragma once

#include "util/coro/abandoned_frame.h"

#include <coroutine>
#include <memory>

namespace tesra {

// Lets the coroutines of an object outlive it safely. A coroutine that waits on something the object does not
// own (a child process, a reply, the host, a timer of the application) may be resumed after the object was
// destroyed; before it touches the object again it awaits a watch taken when it started:
//
//     const Lifetime::Watch alive = m_lifetime.watch();
//     const auto output = co_await runSomething();
//     co_await alive; // goes on only while the object lives
//
// When the object is gone the coroutine stays suspended for good: nothing of it runs again, not even the
// destructors of its locals, which may refer to the object. Its frame is abandoned (a small, deliberate leak
// at shutdown) rather than resumed into freed members. LeakSanitizer is told so at that point: the frame, and
// what only it holds, are not reported, while every other leak still is.
class Lifetime {
public:
    class Watch {
    public:
        [[nodiscard]] bool alive() const { return !m_token.expired(); }
        [[nodiscard]] bool await_ready() const noexcept { return alive(); }
        // Never resumed.
        void await_suspend(std::coroutine_handle<> abandoned) const noexcept { markFrameAbandoned(abandoned); }
        void await_resume() const noexcept {}

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const bool> token) : m_token(std::move(token)) {}
        std::weak_ptr<const bool> m_token;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    [[nodiscard]] Watch watch() const { return Watch(m_token); }
    // Ends the lifetime early: the owner's destructor calls it first, so nothing resumes while its members go.
    void end() { m_token.reset(); }
    [[nodiscard]] bool ended() const { return !m_token; }

private:
    std::shared_ptr<const bool> m_token = std::make_shared<const bool>(true);
};

} // namespace tesra
