#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>

namespace tesra {

// Awaits the next emission of a signal without taking its arguments. A private signal (a process's state change,
// a timer's timeout) ends with a tag Qt passes as a null pointer; an awaiter that keeps the arguments binds a
// reference to it, which is undefined behaviour, so waits that only need "it happened" go through this. Like
// QCoro's signal awaiter it resumes from the event loop, and never when the sender is destroyed first.
template <typename Sender, typename Signal>
class NextEmission {
public:
    NextEmission(Sender* sender, Signal signal) : m_sender(sender), m_signal(signal) {}

    [[nodiscard]] bool await_ready() const noexcept { return m_sender.isNull(); }
    void await_suspend(std::coroutine_handle<> waiting) const {
        QObject::connect(
            m_sender.data(), m_signal, m_sender.data(), [waiting] { waiting.resume(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const noexcept {}

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
};

template <typename Sender, typename Signal>
NextEmission<Sender, Signal> nextEmission(Sender* sender, Signal signal) {
    return {sender, signal};
}

} // namespace tesra
