#include "data/ai/request_chain.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tesra::ai {

void RequestChain::release() {
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The chain stays busy and hands its turn over. The next request resumes from the event loop, not from
    // inside the one that just finished, so long queues never nest.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [next, alive = std::weak_ptr<const bool>(m_alive)] {
            if (!alive.expired()) next.resume();
        },
        Qt::QueuedConnection);
}

} // namespace tesra::ai
