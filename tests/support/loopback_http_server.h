#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace tesra::test {

// A small HTTP/1.1 server on 127.0.0.1 standing in for the account API over the real wire: it records each
// request's method, path, headers and body and answers with the scripted status and body. With `hold` set,
// answers wait until release(); with `dropConnection`, the connection breaks in the middle of the body; with
// `noContentLength`, the body ends when the connection closes; with `stallBody`, half the body comes and then
// nothing more.
class LoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;
    };

    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    bool dropConnection = false;
    bool noContentLength = false;
    bool stallBody = false;
    bool hold = false;
    QList<Request> requests;

    LoopbackHttpServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }

    [[nodiscard]] QString root() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    [[nodiscard]] QList<Request> requestsTo(const QByteArray& path) const {
        QList<Request> out;
        for (const Request& request : requests) {
            if (request.path == path) out << request;
        }
        return out;
    }

    void release() {
        hold = false;
        const auto waiting = m_waiting;
        m_waiting.clear();
        for (const auto& socket : waiting) {
            if (socket) answer(socket);
        }
    }

private:
    void onData(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        Request request;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        const QList<QByteArray> start = lines.first().trimmed().split(' ');
        request.method = start.value(0);
        request.path = start.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer.size() < end + 4 + length) return;
        request.body = buffer.mid(end + 4, length);
        m_buffers.remove(socket);
        requests.append(request);
        if (hold)
            m_waiting.append(socket);
        else
            answer(socket);
    }

    void answer(QTcpSocket* socket) {
        if (dropConnection) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial");
            socket->flush();
            socket->abort();
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: " + contentType + "\r\n";
        if (!noContentLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (stallBody) {
            socket->write(head + body.left(body.size() / 2));
            socket->flush();
            return;
        }
        socket->write(head + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_waiting;
};

} // namespace tesra::test
