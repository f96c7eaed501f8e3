#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

namespace tesra::test {

// A tiny HTTP/1.1 server on 127.0.0.1 for blob downloads: it records each request's path and headers and
// answers with the scripted status and body. With `hold` set, answers wait until release().
class BlobServer : public QObject {
public:
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names lower-cased
    };

    int status = 200;
    QByteArray body;
    bool dropConnection = false;
    bool hold = false;
    QList<Request> requests;

    BlobServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
            }
        });
    }

    [[nodiscard]] QString baseUrl() const {
        return QStringLiteral("http://127.0.0.1:%1/api/").arg(m_server.serverPort());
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
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        Request request;
        request.path = lines.first().split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        requests.append(request);
        m_buffers.remove(socket);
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
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_waiting;
};

} // namespace tesra::test
