#pragma once

#include <QObject>

#include <coroutine>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define TESRA_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#include <sanitizer/lsan_interface.h>
#define TESRA_HAS_LSAN 1
#endif
#endif

namespace tesra {

// Some coroutines are abandoned on purpose: the object they wait on goes with its owner, and resuming them would
// run into freed members, so they stay suspended and their frames are never freed (a small leak, at shutdown or
// when the owner goes). LeakSanitizer is told at that moment, so it keeps reporting every other leak.
inline void markFrameAbandoned(std::coroutine_handle<> frame) {
#ifdef TESRA_HAS_LSAN
    __lsan_ignore_object(frame.address());
#else
    (void)frame;
#endif
}

// The handle of the coroutine that awaits it, without suspending: `const auto frame = co_await thisFrame();`
struct thisFrame {
    std::coroutine_handle<> handle;
    [[nodiscard]] bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> awaiting) noexcept {
        handle = awaiting;
        return false; // goes on at once
    }
    [[nodiscard]] std::coroutine_handle<> await_resume() const noexcept { return handle; }
};

// Marks `frame` abandoned if `object` is destroyed while this guard, a local of that frame, still lives: the frame
// waits on the object's signals, which then never come.
class AbandonedWith {
public:
    AbandonedWith(QObject* object, std::coroutine_handle<> frame)
        : m_connection(QObject::connect(object, &QObject::destroyed, [frame] { markFrameAbandoned(frame); })) {}
    AbandonedWith(const AbandonedWith&) = delete;
    AbandonedWith& operator=(const AbandonedWith&) = delete;
    ~AbandonedWith() { QObject::disconnect(m_connection); }

private:
    QMetaObject::Connection m_connection;
};

} // namespace tesra
