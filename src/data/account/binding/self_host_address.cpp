#include "data/account/binding/self_host_address.h"

#include <QHostAddress>
#include <QUrl>

#include <utility>

namespace tesra::account {

namespace {

bool isLocalAddress(const QHostAddress& address) {
    if (address.isLoopback()) return true;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (address.protocol() == QAbstractSocket::IPv6Protocol && mapped) return isLocalAddress(QHostAddress(v4));
    const auto within = [&](const char* net, int bits) {
        return address.isInSubnet(QHostAddress(QString::fromLatin1(net)), bits);
    };
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return within("10.0.0.0", 8) || within("172.16.0.0", 12) || within("192.168.0.0", 16) ||
               within("169.254.0.0", 16);
    return within("fc00::", 7) || within("fe80::", 10);
}

bool isLocalHost(const QString& host) {
    QString name = host.toLower();
    if (name.endsWith(u'.')) name.chop(1); // a fully qualified name may end in a dot
    QHostAddress address;
    if (address.setAddress(name)) return isLocalAddress(address);
    return name == u"localhost" || (name.endsWith(u".local") && name.size() > 6);
}

} // namespace

bool plainHttpRefused(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(u"http", Qt::CaseInsensitive) != 0) return false;
    return !isLocalHost(url.host());
}

} // namespace tesra::account
