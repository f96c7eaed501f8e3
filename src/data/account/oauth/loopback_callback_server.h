#pragma once

#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class QTcpSocket;

namespace tesra {
class TimerHandle;
class TimerSource;
} // namespace tesra

namespace tesra::account {

// The one-shot HTTP server of a browser sign-in on 127.0.0.1 at a port the system picks. Every request gets
// status 200 with an HTML body and the connection closes: the callback page for a callback, an empty body
// for anything else. A callback is a GET of "/callback" whose query has "code" or "error" and whose Host is
// exactly 127.0.0.1:<port> (a page on another site that rebinds a name to the loopback, or a stray POST,
// cannot end the sign-in). A request head over 16 KiB, or a connection silent for 10 s, is dropped.
class LoopbackCallbackServer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxRequestBytes = 16 * 1024;
    static constexpr std::chrono::milliseconds kIdleLimit{10'000};

    // `page` gives the callback page for a callback that carried "code" (true) or not.
    LoopbackCallbackServer(TimerSource& timers, std::function<QByteArray(bool success)> page,
                           QObject* parent = nullptr);
    ~LoopbackCallbackServer() override;

    // Throws std::runtime_error when no port can be bound.
    void listen();
    [[nodiscard]] quint16 port() const { return m_port; }
    [[nodiscard]] QString redirectAddress() const;

    // The first callback's full address, or none when `limit` passed first. Call once.
    [[nodiscard]] QCoro::Task<std::optional<QUrl>> firstCallback(std::chrono::milliseconds limit);
    // Stops listening and drops every open connection: a late reload gets no answer.
    void close();

Q_SIGNALS:
    void settled();

private:
    struct Connection {
        QByteArray head;
        std::unique_ptr<TimerHandle> idle;
    };
    void onNewConnection();
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const QByteArray& head);
    void drop(QTcpSocket* socket);
    void armIdle(QTcpSocket* socket);
    void armDeadline(std::chrono::milliseconds limit);
    void settleLater();

    TimerSource& m_timers;
    std::function<QByteArray(bool)> m_page;
    QTcpServer m_server;
    quint16 m_port = 0;
    std::unordered_map<QTcpSocket*, Connection> m_connections;
    std::optional<QUrl> m_first;
    bool m_timedOut = false;
    std::unique_ptr<TimerHandle> m_deadline;
};

} // namespace tesra::account
