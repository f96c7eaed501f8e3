#pragma once

#include "data/sync/api/api_request.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkRequest;
class QWebSocket;

namespace tesra {
class TimerSource;
class TimerHandle;
} // namespace tesra

namespace tesra::sync {

// Keeps one WebSocket to the account API open while started, and turns any burst of server messages into
// one poke of its owner 250 ms after the last message. It reconnects after 1, 2, 4 ... 30 s when a connection
// fails or drops, and not before a pause the server asked for has ended; it pings every 30 s and drops a peer that
// has not answered the previous ping. It knows nothing
// of items: the owner gives the base URL and headers (asked again at every attempt) and decides what a poke
// does. The desktop sync engine and the gallery's direct-server repository each own one.
class SyncSocket : public QObject {
    Q_OBJECT
public:
    using UrlSource = std::function<std::optional<QString>()>;
    using HeaderSource = std::function<Headers()>;
    // How much longer the server asked to be left alone (see ApiClient::heldFor).
    using HoldSource = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds kFirstBackoff{1'000};
    static constexpr std::chrono::milliseconds kMaxBackoff{30'000};
    static constexpr std::chrono::milliseconds kPokeDelay{250};
    static constexpr std::chrono::milliseconds kPingInterval{30'000};

    SyncSocket(TimerSource& timers, UrlSource urlSource, HeaderSource headerSource, std::function<void()> onPoke,
               std::function<void(bool)> onConnectedChanged = {}, QObject* parent = nullptr);
    ~SyncSocket() override;

    // Asked before every connection; none: never held.
    void setHoldSource(HoldSource source) { m_holdSource = std::move(source); }

    // Starting a running socket does nothing.
    void start();
    // Cancels every timer and closes the connection; a stopped socket schedules nothing.
    void stop();

    [[nodiscard]] bool running() const { return m_running; }
    [[nodiscard]] bool connected() const { return m_connected; }
    [[nodiscard]] bool reconnectPending() const;
    // A ping was sent and its pong has not come yet: the peer is dropped at the next ping unless it comes.
    [[nodiscard]] bool awaitingPong() const { return m_awaitingPong; }
    // Nothing of the socket's is under way on the wire: it is stopped, waits for its reconnect timer, or is open
    // with no ping unanswered. Whatever happens next starts from a timer, so a test on a manual clock may move
    // time on; while a connection opens or a pong is on its way, only real time brings the next step.
    [[nodiscard]] bool settled() const;
    // How many messages the burst that the last poke answered held: the account sends one for each change.
    [[nodiscard]] int lastBurst() const { return m_lastBurst; }

    // The base URL trimmed, without trailing "/", "https://" as "wss://" and "http://" as "ws://", followed by
    // "/sync/socket".
    [[nodiscard]] static QString wsUrlFor(const QString& baseUrl);

private:
    void connectNow();
    void open(const QNetworkRequest& request);
    void onOpened();
    void onClosed();
    void onMessage();
    void onPingTick();
    void scheduleReconnect();
    void teardown();
    void setConnected(bool connected);

    TimerSource& m_timers;
    UrlSource m_urlSource;
    HeaderSource m_headerSource;
    HoldSource m_holdSource;
    std::function<void()> m_onPoke;
    std::function<void(bool)> m_onConnectedChanged;
    bool m_running = false;
    bool m_connected = false;
    bool m_awaitingPong = false;
    int m_attempts = 0; // connections begun: one still waiting to open is current only while none followed
    std::chrono::milliseconds m_backoff = kFirstBackoff;
    std::unique_ptr<QWebSocket, void (*)(QWebSocket*)> m_socket;
    std::unique_ptr<TimerHandle> m_reconnectTimer;
    std::unique_ptr<TimerHandle> m_pokeTimer;
    int m_burst = 0;
    int m_lastBurst = 0;
    std::unique_ptr<TimerHandle> m_pingTimer;
};

} // namespace tesra::sync
