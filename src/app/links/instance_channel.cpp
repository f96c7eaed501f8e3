#include "app/links/instance_channel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tesra::app {
namespace {

constexpr QByteArrayView kConfirm = "ok\n";

QByteArray requestLine(const QStringList& arguments) {
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QStringList> readRequest(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    QStringList arguments;
    for (const QJsonValue& value : document.array()) {
        if (!value.isString()) return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

// The folder with every link resolved, so each name of one folder (a symbolic link to it, a path through a
// linked parent) gives one socket. Parts that do not exist yet are kept as written under their deepest existing
// parent, which is resolved: the folder is made only later, by the start that opens it.
QString resolvedFolder(const QString& dataDir) {
    const QString clean = QDir::cleanPath(QDir(dataDir).absolutePath());
    QString existing = clean;
    QStringList missing;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing) return clean;
        missing.prepend(info.fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty()) return clean;
    return missing.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + missing.join(u'/'));
}

} // namespace

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::socketPathFor(const QString& dataDir, const QString& runtimeDir) {
    // A short fixed-length name: socket paths are limited to about a hundred bytes.
    const QByteArray folder = resolvedFolder(dataDir).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(16);
    return runtimeDir + QStringLiteral("/tesra-") + QString::fromLatin1(digest) + QStringLiteral(".sock");
}

bool InstanceChannel::fits(const QStringList& arguments) { return requestLine(arguments).size() < kMaxRequestBytes; }

QString InstanceChannel::runtimeDir() { return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation); }

InstanceChannel::HandOver InstanceChannel::tryHandOver(const QString& socketPath, const QStringList& arguments,
                                                       int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeoutMs)) return HandOver::unreachable;
    socket.write(requestLine(arguments));
    if (!socket.waitForBytesWritten(timeoutMs)) return HandOver::unconfirmed;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return HandOver::unconfirmed;
    }
    return socket.readLine() == kConfirm ? HandOver::confirmed : HandOver::unconfirmed;
}

bool InstanceChannel::handOver(const QString& socketPath, const QStringList& arguments, int timeoutMs) {
    return tryHandOver(socketPath, arguments, timeoutMs) == HandOver::confirmed;
}

bool InstanceChannel::listen(const QString& socketPath) {
    // Qt puts a new socket in place by renaming it over whatever file is there, so a running application is
    // asked first: it answers while it listens.
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(500)) return false;
    // What is left is a socket file of a process that ended without removing it.
    QLocalServer::removeServer(socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceChannel::onConnection);
    return m_server->listen(socketPath);
}

void InstanceChannel::onConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes) socket->abort();
                return;
            }
            const std::optional<QStringList> arguments = readRequest(socket->readLine(kMaxRequestBytes));
            if (!arguments) {
                socket->abort();
                return;
            }
            socket->write(kConfirm.data(), kConfirm.size());
            socket->disconnectFromServer();
            emit received(*arguments);
        });
    }
}

} // namespace tesra::app
