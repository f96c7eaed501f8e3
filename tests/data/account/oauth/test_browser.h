#pragma once

#include "data/sync/pending.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <optional>

namespace tesra::test {

// A browser as far as a loopback sign-in sees one: it follows the service's authorise page to its redirect
// and sends raw requests, so a test chooses the method, the Host header and what else is odd.
class TestBrowser {
public:
    // The redirect the authorise page answers with.
    [[nodiscard]] QUrl authorize(const QUrl& url) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        std::unique_ptr<QNetworkReply> reply(m_network.get(request));
        if (!waitUntil([&] { return reply->isFinished(); })) return {};
        return QUrl::fromEncoded(reply->rawHeader("Location"));
    }

    struct Answer {
        bool connected = false;
        QByteArray bytes; // everything the server sent before it closed
        [[nodiscard]] QByteArray body() const { return bytes.mid(bytes.indexOf("\r\n\r\n") + 4); }
        [[nodiscard]] bool ok() const { return bytes.startsWith("HTTP/1.1 200 OK\r\n"); }
    };

    // Sends `head` (a request head without its final blank line) to 127.0.0.1:port and reads until the
    // server closes. `host` defaults to the address itself.
    Answer send(quint16 port, const QByteArray& requestLine, std::optional<QByteArray> host = std::nullopt,
                const QByteArray& extra = {}) {
        const QByteArray hostHeader = host.value_or("127.0.0.1:" + QByteArray::number(port));
        return raw(port, requestLine + "\r\nHost: " + hostHeader + "\r\nUser-Agent: TestBrowser\r\n" + extra + "\r\n");
    }
    Answer get(quint16 port, const QByteArray& target) { return send(port, "GET " + target + " HTTP/1.1"); }

    // Sends `bytes` and reads until the server closes (or `ms` of real time passed).
    Answer raw(quint16 port, const QByteArray& bytes, int ms = 10'000) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        Answer answer;
        if (!waitUntil([&] {
                return socket.state() == QAbstractSocket::ConnectedState ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            }))
            return answer;
        answer.connected = socket.state() == QAbstractSocket::ConnectedState;
        if (!answer.connected) return answer;
        socket.write(bytes);
        (void)waitUntil(
            [&] {
                answer.bytes += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            ms);
        answer.bytes += socket.readAll();
        return answer;
    }

    // Opens a connection and leaves it as the caller says; the socket stays the caller's.
    std::unique_ptr<QTcpSocket> open(quint16 port) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        (void)waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; });
        return socket;
    }

private:
    QNetworkAccessManager m_network;
};

} // namespace tesra::test
