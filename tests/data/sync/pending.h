#pragma once

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

namespace tesra::test {

// Processes events until `done` holds or `ms` of real time passed; answers `done`. Unlike QTest::qWaitFor it
// sleeps only while no event is waiting, so a test that waits on many request round trips stays fast.
template <typename Pred>
[[nodiscard]] bool waitUntil(Pred done, int ms = 10'000) {
    QElapsedTimer watch;
    watch.start();
    QCoreApplication::processEvents();
    while (!done()) {
        if (watch.elapsed() >= ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// A task started now and looked at later, for tests that move time or servers while it waits.
template <typename T>
class Pending {
public:
    explicit Pending(QCoro::Task<T>&& task) : m_driver(drive(std::move(task), m_state)) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;

    [[nodiscard]] bool done() const { return m_state->done; }
    // Processes events until the task ended (false when it did not within `ms` of real time).
    [[nodiscard]] bool wait(int ms = 10'000) const {
        return waitUntil([this] { return done(); }, ms);
    }
    [[nodiscard]] const std::optional<T>& value() const { return m_state->value; }
    // Moves the result out (for results that cannot be copied).
    [[nodiscard]] T take() { return std::move(*m_state->value); }
    [[nodiscard]] std::exception_ptr error() const { return m_state->error; }
    // The error as the given type, or none when the task did not fail with one.
    template <typename E>
    [[nodiscard]] std::optional<E> errorAs() const {
        if (!m_state->error) return std::nullopt;
        try {
            std::rethrow_exception(m_state->error);
        } catch (const E& e) {
            return e;
        } catch (...) {
            return std::nullopt;
        }
    }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    // The state lives on the heap: the coroutine may outlive this object when a test gives up on it.
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
    QCoro::Task<void> m_driver;
};

// What a finished task without a result leaves, so Pending can hold one.
struct Done {};

inline QCoro::Task<Done> finished(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return Done{};
}

} // namespace tesra::test
