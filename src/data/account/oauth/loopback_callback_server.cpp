/*
 * Waits on a loopback port for the browser's redirect and hands its address to one waiting
 * coroutine. Call listen() first, since the port it stores goes into redirectAddress() and the
 * Host check. Bytes gather per socket in m_connections until a full head reaches answer(), which
 * keeps the first valid callback in m_first. A callback or the deadline then queues settled(),
 * which resumes firstCallback().
 */
#include "data/account/oauth/loopback_callback_server.h"

#include "util/time/timer_source.h"

#include <QCoroSignal>
#include <QTcpSocket>
#include <QUrlQuery>

#include <stdexcept>

namespace tesra::account {

namespace {

struct RequestHead {
    QByteArray method;
    QByteArray target;
    QByteArray host;
};

// Splits at '\n' and trims, which also removes the '\r'. value() gives an empty array for a
// missing part, so a malformed start line leaves empty fields that answer() does not accept as a
// callback. With several Host lines the last one counts.
RequestHead parseHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    RequestHead out{.method = start.value(0), .target = start.value(1)};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0 && lines[i].left(colon).trimmed().toLower() == "host")
            out.host = lines[i].mid(colon + 1).trimmed();
    }
    return out;
}

} // namespace

LoopbackCallbackServer::LoopbackCallbackServer(TimerSource& timers, std::function<QByteArray(bool)> page,
                                               QObject* parent)
    : QObject(parent), m_timers(timers), m_page(std::move(page)) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackCallbackServer::onNewConnection);
}

LoopbackCallbackServer::~LoopbackCallbackServer() { close(); }

void LoopbackCallbackServer::listen() {
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("could not open a loopback port for the sign-in: " +
                                 m_server.errorString().toStdString());
    m_port = m_server.serverPort();
}

QString LoopbackCallbackServer::redirectAddress() const {
    // The literal address, never "localhost", which may resolve to the IPv6 loopback we do not listen on.
    return QStringLiteral("http://127.0.0.1:%1/callback").arg(m_port);
}

void LoopbackCallbackServer::close() {
    m_server.close();
    m_deadline.reset();
    // drop() erases the entry it is given, so begin() is read afresh each round and the loop ends.
    while (!m_connections.empty())
        drop(m_connections.begin()->first);
}

void LoopbackCallbackServer::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        m_connections.emplace(socket, Connection{});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.erase(socket);
            socket->deleteLater();
        });
        armIdle(socket);
    }
}

void LoopbackCallbackServer::armIdle(QTcpSocket* socket) {
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    // Called again after each incomplete read, so the limit counts silence and not the whole life
    // of the connection.
    found->second.idle = m_timers.singleShot(kIdleLimit, [this, socket] { drop(socket); });
}

void LoopbackCallbackServer::drop(QTcpSocket* socket) {
    if (m_connections.erase(socket) == 0) return;
    // Must come before abort(), which can emit disconnected; the handler from onNewConnection()
    // would then run for a socket already being dropped here.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void LoopbackCallbackServer::onReadable(QTcpSocket* socket) {
    // An answered socket has no entry any more, so bytes that arrive after its answer are ignored.
    const auto found = m_connections.find(socket);
    if (found == m_connections.end()) return;
    QByteArray& received = found->second.head;
    received += socket->readAll();
    const qsizetype end = received.indexOf("\r\n\r\n");
    if (end < 0 || end > kMaxRequestBytes) {
        // A head that keeps growing is no browser's callback.
        if (received.size() > kMaxRequestBytes)
            drop(socket);
        else
            armIdle(socket);
        return;
    }
    // A value of its own, because answer() erases the map entry that holds `received`.
    const QByteArray head = received.left(end);
    answer(socket, head);
}

void LoopbackCallbackServer::answer(QTcpSocket* socket, const QByteArray& head) {
    const RequestHead request = parseHead(head);
    const QString origin = QStringLiteral("127.0.0.1:%1").arg(m_port);
    std::optional<QUrl> callback;
    if (request.method == "GET" && request.target.startsWith('/') &&
        QString::fromLatin1(request.host).compare(origin, Qt::CaseInsensitive) == 0) {
        const QUrl url = QUrl::fromEncoded("http://" + origin.toLatin1() + request.target);
        const QUrlQuery query(url);
        if (url.path(QUrl::FullyEncoded) == u"/callback" &&
            (query.hasQueryItem(QStringLiteral("code")) || query.hasQueryItem(QStringLiteral("error"))))
            callback = url;
    }
    const QByteArray body = callback ? m_page(QUrlQuery(*callback).hasQueryItem(QStringLiteral("code"))) : QByteArray();
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    m_connections.erase(socket); // answered: its idle limit no longer applies
    // Closes once the written bytes have gone out; the disconnected handler then deletes the
    // socket.
    socket->disconnectFromHost();

    if (callback && !m_first && !m_timedOut) {
        m_first = callback;
        settleLater();
    }
}

QCoro::Task<std::optional<QUrl>> LoopbackCallbackServer::firstCallback(std::chrono::milliseconds limit) {
    // The browser may return before anyone waits here. m_first is then already set, and waiting
    // for settled() could miss its only emission.
    if (!m_first) {
        armDeadline(limit);
        co_await qCoro(this, &LoopbackCallbackServer::settled);
    }
    m_deadline.reset();
    co_return m_first;
}

void LoopbackCallbackServer::armDeadline(std::chrono::milliseconds limit) {
    m_deadline = m_timers.singleShot(limit, [this] {
        // Set at once, before the queued settled() runs, so a callback landing in between no
        // longer changes the result.
        m_timedOut = true;
        settleLater();
    });
}

void LoopbackCallbackServer::settleLater() {
    // Never from inside a socket or timer callback: the waiter closes (and usually destroys) this server as
    // soon as it resumes.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT settled(); }, Qt::QueuedConnection);
}

} // namespace tesra::account
