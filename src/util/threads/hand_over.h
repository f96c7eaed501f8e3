#pragma once

#include <memory>
#include <type_traits>
#include <utility>

// Work and results pass between our threads through Qt's thread pool, its futures and queued calls, whose
// locks live inside Qt. ThreadSanitizer sees only code compiled with it, and Qt is not, so to it such a hand-over
// orders nothing: a worker's first read of what the caller prepared, or the caller's first read of what the
// worker produced, looks like a race. The markers below name the ordering Qt gives: `released(key)` on the thread
// that hands over, once everything it hands over is written, and `acquired(key)` on the thread that takes it,
// before it reads any of it. Both compile to nothing in every other build.
#if defined(__SANITIZE_THREAD__)
#define TESRA_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESRA_THREAD_SANITIZER 1
#endif
#endif

#ifdef TESRA_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>

#include <mutex>
#endif

namespace tesra::threads {

inline void released([[maybe_unused]] const void* key) noexcept {
#ifdef TESRA_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(key));
#endif
}

inline void acquired([[maybe_unused]] const void* key) noexcept {
#ifdef TESRA_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(key));
#endif
}

// A key for a hand-over whose taker may come after everything of the giver is gone (a worker's job and its
// promise are deleted once it finished, before the awaiting thread resumes): it lives as long as any copy of it,
// and is carried with what is handed over. Empty in every build but ThreadSanitizer's.
class HandOverKey {
public:
    void release() const noexcept {
#ifdef TESRA_THREAD_SANITIZER
        released(m_at.get());
#endif
    }
    // Also lets go of the promise the giver left with the key, on the taker's thread.
    void acquire() const {
#ifdef TESRA_THREAD_SANITIZER
        acquired(m_at.get());
        std::shared_ptr<void> left;
        const std::lock_guard<std::mutex> locked(m_at->lock);
        left = std::move(m_at->left);
#endif
    }
    // On the giver, with its reference to the finished promise whose future carries this key. Qt frees the
    // result a future holds (and with it what the result shares, such as an exception) with the last reference
    // to it, on whichever thread lets go last, ordered by Qt's own reference count, which ThreadSanitizer does not
    // see: the taker's reads and the giver's free would look like a race. The key keeps the giver's reference
    // for the taker to let go of. In every other build the reference simply goes.
    void leavePromise([[maybe_unused]] std::shared_ptr<void> promise) const {
#ifdef TESRA_THREAD_SANITIZER
        const std::lock_guard<std::mutex> locked(m_at->lock);
        m_at->left = std::move(promise);
#endif
    }

private:
#ifdef TESRA_THREAD_SANITIZER
    struct At {
        std::mutex lock;
        // The promise and this key, carried in its result, hold each other until the taker acquires. A taker
        // that acquired before the giver left it (the giver held up between finishing and leaving), or never
        // comes, leaves them so for good: a leak in this build only, never a free the taker could race with.
        std::shared_ptr<void> left;
    };
    std::shared_ptr<At> m_at = std::make_shared<At>();
#endif
};

// QWaitCondition::wait gives its mutex up and takes it back inside Qt, where QMutex does not tell ThreadSanitizer
// of it (its inline lock and unlock do, in our code): without these, the waiting thread still holds the mutex
// for TSan, and the thread that takes it meanwhile "locks it twice". Call around the wait, with the mutex held.
inline void mutexGivenUpInside([[maybe_unused]] const void* mutex) noexcept {
#ifdef TESRA_THREAD_SANITIZER
    __tsan_mutex_pre_unlock(const_cast<void*>(mutex), 0);
    __tsan_mutex_post_unlock(const_cast<void*>(mutex), 0);
#endif
}

inline void mutexTakenBackInside([[maybe_unused]] const void* mutex) noexcept {
#ifdef TESRA_THREAD_SANITIZER
    __tsan_mutex_pre_lock(const_cast<void*>(mutex), 0);
    __tsan_mutex_post_lock(const_cast<void*>(mutex), 0, 0);
#endif
}

// A job for a Qt pool (QThreadPool::start, QtConcurrent::run) or a call queued to another thread's loop: the
// thread that runs it sees everything the caller wrote before it made the job, the job's own captures first. The
// key is the job's own address. A job that is not trivially copyable is held on the heap by std::function, so
// moving the function (as the pool does) never moves the job. A copy or move takes over from its source first (the
// pool thread itself may move it, as QtConcurrent::run does before the call) and releases anew at its own address.
template <typename Fn>
class HandedOver {
public:
    explicit HandedOver(Fn fn) : m_fn(std::move(fn)) { released(this); }
    HandedOver(const HandedOver& other) : m_fn((acquired(&other), other.m_fn)) { released(this); }
    HandedOver(HandedOver&& other) noexcept(std::is_nothrow_move_constructible_v<Fn>)
        : m_fn((acquired(&other), std::move(other.m_fn))) {
        released(this);
    }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    ~HandedOver() = default;

    template <typename... Args>
    decltype(auto) operator()(Args&&... args) {
        acquired(this);
        return m_fn(std::forward<Args>(args)...);
    }

private:
    Fn m_fn;
};

template <typename Fn>
HandedOver<std::decay_t<Fn>> handedOver(Fn&& fn) {
    return HandedOver<std::decay_t<Fn>>(std::forward<Fn>(fn));
}

} // namespace tesra::threads
