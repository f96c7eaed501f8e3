#pragma once

#include <QNetworkReply>
#include <QObject>

#include <coroutine>
#include <memory>

namespace tesra::sync {

// Waits for a reply to finish, or to be destroyed unfinished (its network manager went first), and resumes the
// request at once, inside the signal. A queued resumption would be lost when the reply is deleted before the event
// loop turns again: the request's coroutine, and everything it holds, would then stay suspended for good. Resumed
// once only: an aborted reply can emit "finished" again when the answer already on its way arrives.
//
// Both connections have a context object of the awaiter's own, destroyed on the awaiting thread before the
// resumption (or with the awaiter). Disconnecting them instead would only unlink them while the reply is still
// emitting, and Qt frees an unlinked slot on whichever thread next lets go of the reply's connection list: Qt
// Network's own thread, at times, where the slot's last use on this thread is not ordered before its end for
// ThreadSanitizer. A context's destruction ends its slots on the destroying thread.
class ReplyEnded {
public:
    explicit ReplyEnded(QNetworkReply* reply) : m_reply(reply) {}

    [[nodiscard]] bool await_ready() const noexcept { return m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> waiting) {
        m_watch = std::make_unique<QObject>();
        const auto resume = [this, waiting] {
            // This awaiter lives in the frame being resumed: nothing of it is touched after the resumption. The
            // slot running now stays alive until it returns; Qt holds it for the call.
            m_watch.reset();
            waiting.resume();
        };
        QObject::connect(m_reply, &QNetworkReply::finished, m_watch.get(), resume, Qt::DirectConnection);
        QObject::connect(m_reply, &QObject::destroyed, m_watch.get(), resume, Qt::DirectConnection);
    }
    void await_resume() const noexcept {}

private:
    QNetworkReply* m_reply;
    std::unique_ptr<QObject> m_watch;
};

} // namespace tesra::sync
