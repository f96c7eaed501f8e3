#pragma once

#include <QCoroTask>

#include <functional>

class QObject;

namespace tesra::sync {

// Qt loads its TLS backend (OpenSSL and the system's TLS settings) the first time a thread builds a TLS
// configuration, which every request and every web socket does, https or not: 15-30 ms, once per process.
// Loaded on a worker instead, the first request and the first socket find it ready and do not hold the loop.

// Whether the backend is loaded.
[[nodiscard]] bool tlsWarm();
// Completes once the backend is loaded, starting the load when none has started.
[[nodiscard]] QCoro::Task<void> tlsWarmed();
// Runs `then` at once when the backend is loaded, else once it is, on `context`'s thread (not at all when
// `context` is gone by then).
void whenTlsWarm(QObject* context, std::function<void()> then);

} // namespace tesra::sync
