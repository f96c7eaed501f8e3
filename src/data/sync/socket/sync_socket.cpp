#include "data/sync/socket/sync_socket.h"

#include "data/sync/api/api_request.h"
#include "data/sync/api/credential_policy.h"
#include "data/sync/api/tls_warmup.h"
#include "util/time/timer_source.h"

#include <QNetworkRequest>
#include <QWebSocket>

#include <algorithm>

namespace tesra::sync {

namespace {

// The socket may be torn down from inside one of its own signals, so it goes later.
void deleteSocketLater(QWebSocket* socket) {
    if (!socket) return;
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

} // namespace

SyncSocket::SyncSocket(TimerSource& timers, UrlSource urlSource, HeaderSource headerSource,
                       std::function<void()> onPoke, std::function<void(bool)> onConnectedChanged, QObject* parent)
    : QObject(parent), m_timers(timers), m_urlSource(std::move(urlSource)), m_headerSource(std::move(headerSource)),
      m_onPoke(std::move(onPoke)), m_onConnectedChanged(std::move(onConnectedChanged)),
      m_socket(nullptr, &deleteSocketLater) {}

SyncSocket::~SyncSocket() {
    m_onConnectedChanged = nullptr;
    stop();
}

QString SyncSocket::wsUrlFor(const QString& baseUrl) {
    QString url = baseUrl.trimmed();
    while (url.endsWith(u'/'))
        url.chop(1);
    if (url.startsWith(u"https://"))
        url = QStringLiteral("wss://") + url.mid(8);
    else if (url.startsWith(u"http://"))
        url = QStringLiteral("ws://") + url.mid(7);
    return url + QStringLiteral("/sync/socket");
}

bool SyncSocket::reconnectPending() const { return m_reconnectTimer && m_reconnectTimer->isActive(); }

bool SyncSocket::settled() const { return !m_running || reconnectPending() || (m_connected && !m_awaitingPong); }

void SyncSocket::start() {
    if (m_running) return;
    m_running = true;
    connectNow();
}

void SyncSocket::stop() {
    m_running = false;
    m_reconnectTimer.reset();
    m_pokeTimer.reset();
    teardown();
    setConnected(false);
}

void SyncSocket::connectNow() {
    if (!m_running) return;
    if (const auto held = m_holdSource ? m_holdSource() : std::chrono::milliseconds(0); held.count() > 0) {
        // The server asked for a pause: the connection waits for its end, as every request does.
        m_reconnectTimer = m_timers.singleShot(held, [this] {
            m_reconnectTimer.reset();
            connectNow();
        });
        return;
    }
    const auto base = m_urlSource();
    if (!base || base->isEmpty()) {
        scheduleReconnect();
        return;
    }
    const QUrl url = serverUrl(wsUrlFor(*base));
    QNetworkRequest request(url);
    const Headers headers = m_headerSource();
    // The same rule as every other request: a token never travels in the clear beyond the local network.
    if (headers.contains("Authorization") && !mayCarryCredentials(url)) {
        scheduleReconnect();
        return;
    }
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    teardown();
    // A web socket loads Qt's TLS backend when built, so the first waits until a worker has loaded it. A stop,
    // or a later attempt, meanwhile ends this one.
    const int attempt = ++m_attempts;
    whenTlsWarm(this, [this, attempt, request] {
        if (m_running && attempt == m_attempts) open(request);
    });
}

void SyncSocket::open(const QNetworkRequest& request) {
    m_socket.reset(new QWebSocket());
    QWebSocket* socket = m_socket.get();
    connect(socket, &QWebSocket::connected, this, &SyncSocket::onOpened);
    connect(socket, &QWebSocket::disconnected, this, &SyncSocket::onClosed);
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &SyncSocket::onClosed);
    connect(socket, &QWebSocket::textMessageReceived, this, &SyncSocket::onMessage);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &SyncSocket::onMessage);
    connect(socket, &QWebSocket::pong, this, [this] { m_awaitingPong = false; });
    socket->open(request);
}

void SyncSocket::onOpened() {
    if (!m_running) {
        teardown();
        return;
    }
    m_backoff = kFirstBackoff;
    m_awaitingPong = false;
    m_pingTimer = m_timers.repeating(kPingInterval, [this] { onPingTick(); });
    setConnected(true);
}

void SyncSocket::onPingTick() {
    if (!m_socket) return;
    if (m_awaitingPong) {
        // The peer let a whole interval pass without answering: the connection is dead even if TCP has not
        // noticed yet.
        onClosed();
        return;
    }
    m_awaitingPong = true;
    m_socket->ping();
}

void SyncSocket::onClosed() {
    // An error and the disconnect that follows it arrive as two signals; the first one tears down.
    if (!m_socket) return;
    teardown();
    setConnected(false);
    scheduleReconnect();
}

void SyncSocket::onMessage() {
    ++m_burst;
    m_pokeTimer = m_timers.singleShot(kPokeDelay, [this] {
        m_pokeTimer.reset();
        m_lastBurst = std::exchange(m_burst, 0);
        if (m_onPoke) m_onPoke();
    });
}

void SyncSocket::scheduleReconnect() {
    if (!m_running) return;
    m_reconnectTimer = m_timers.singleShot(m_backoff, [this] {
        m_reconnectTimer.reset();
        connectNow();
    });
    m_backoff = std::min(m_backoff * 2, kMaxBackoff);
}

void SyncSocket::teardown() {
    m_pingTimer.reset();
    m_awaitingPong = false;
    m_socket.reset();
}

void SyncSocket::setConnected(bool connected) {
    if (connected == m_connected) return;
    m_connected = connected;
    if (m_onConnectedChanged) m_onConnectedChanged(connected);
}

} // namespace tesra::sync
