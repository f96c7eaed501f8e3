/*
 * Routes each call to the handler registered for its channel and lets a caller give up while the
 * handler goes on. invoke starts runHandler, which records the outcome in a PendingCall that both
 * sides share. invoke then waits for the done signal or for the task itself, and returns the
 * result or rethrows the error.
 */
#include "platform/channel/channel_registry.h"

#include <QCoroSignal>
#include <QObject>
#include <QPointer>

#include <exception>
#include <memory>

namespace tesra::platform {
namespace {

// Carries one call's outcome from the handler's task to the waiting caller, so the caller can stop waiting
// at its time-out while a slow handler finishes on its own later.
class PendingCall final : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    QVariant result;
    std::exception_ptr error;
    Q_SIGNAL void done();
};

// Handler and call are held by value, so the coroutine keeps its own handler if the registry entry
// changes, and the outcome object outlives a caller that timed out.
QCoro::Task<void> runHandler(ChannelRegistry::Handler handler, QString method, QVariant arguments,
                             std::shared_ptr<PendingCall> call) {
    try {
        call->result = co_await handler(std::move(method), std::move(arguments));
    } catch (...) {
        call->error = std::current_exception();
    }
    // Set after the outcome and before the signal, because the signal can resume a caller that
    // reads both.
    call->finished = true;
    Q_EMIT call->done();
}

} // namespace

void ChannelRegistry::setHandler(const QString& channel, Handler handler) {
    // Inserting for a channel that already has a handler replaces it.
    m_handlers.insert(channel, std::move(handler));
}

void ChannelRegistry::removeHandler(const QString& channel) { m_handlers.remove(channel); }

bool ChannelRegistry::hasHandler(const QString& channel) const { return m_handlers.contains(channel); }

QCoro::Task<QVariant> ChannelRegistry::invoke(QString channel, QString method, QVariant arguments,
                                              std::optional<std::chrono::milliseconds> timeout) {
    const auto it = m_handlers.constFind(channel);
    if (it == m_handlers.constEnd()) {
        throw ChannelError(QStringLiteral("unimplemented"),
                           QStringLiteral("No handler for method %1 on channel %2").arg(method, channel));
    }
    auto call = std::make_shared<PendingCall>();
    // Started eagerly; it runs until its first suspension right here.
    auto task = runHandler(*it, method, std::move(arguments), call);
    // A handler that never suspended has already emitted done; waiting for the signal now would
    // miss it and run into the time-out.
    if (!call->finished) {
        if (timeout) {
            const auto signalled = co_await qCoro(call.get(), &PendingCall::done, *timeout);
            // The flag is checked as well as the signal, so an outcome already stored is returned
            // and not reported as a time-out.
            if (!signalled && !call->finished) {
                throw ChannelError(QStringLiteral("timeout"),
                                   QStringLiteral("No answer from %1.%2 in time").arg(channel, method));
            }
        } else {
            co_await std::move(task);
        }
    }
    if (call->error) std::rethrow_exception(call->error);
    co_return call->result;
}

} // namespace tesra::platform

#include "channel_registry.moc"
