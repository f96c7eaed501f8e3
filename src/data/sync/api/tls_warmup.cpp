/*
 * Runs the TLS load once on a background thread and offers three ways to learn that it has ended:
 * ask, await or get a callback. All three go through loading(), so even a mere question starts the
 * load.
 */
#include "data/sync/api/tls_warmup.h"

#include "crypto/background.h"

#include <QCoroFuture>
#include <QFuture>
#include <QFutureWatcher>
#include <QSslConfiguration>
#include <QSslSocket>

namespace tesra::sync {

namespace {

using Loaded = crypto::BackgroundOutcome<bool>;
using Loading = QFuture<Loaded>;

// Initialization of a function-local static is thread-safe, so callers racing here start one load;
// the returned copies share its state.
Loading loading() {
    // Started by whichever thread asks first, on its first call.
    static const Loading future = crypto::startInBackground([] {
        // Loads the backend, then builds the configuration every request copies.
        const bool supported = QSslSocket::supportsSsl();
        (void)QSslConfiguration::defaultConfiguration();
        return supported;
    });
    return future;
}

} // namespace

bool tlsWarm() { return loading().isFinished(); }

QCoro::Task<void> tlsWarmed() {
    Loading future = loading();
    // The outcome is dropped: completion means the load has ended, not that TLS is supported.
    if (!future.isFinished()) (void)co_await future;
}

void whenTlsWarm(QObject* context, std::function<void()> then) {
    Loading future = loading();
    if (future.isFinished()) {
        then();
        return;
    }
    // As a child of the context the watcher dies with it. Call this on the context's thread, since
    // a QObject must be created in its parent's thread.
    auto* watcher = new QFutureWatcher<Loaded>(context);
    QObject::connect(watcher, &QFutureWatcher<Loaded>::finished, context, [watcher, then = std::move(then)] {
        // Deferred, because the watcher is still emitting its signal.
        watcher->deleteLater();
        then();
    });
    // Set after connecting, so that a load ending in between is still reported.
    watcher->setFuture(future);
}

} // namespace tesra::sync
