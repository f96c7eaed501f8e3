#include "data/sync/api/credential_policy.h"

#include <QHostAddress>

#include <utility>

namespace tesra::sync {

namespace {

// RFC 1918 networks and the carrier-grade NAT range some home routers hand out.
bool isPrivateIpv4(const QHostAddress& address) {
    for (const auto& [net, bits] : {std::pair{"10.0.0.0", 8}, std::pair{"172.16.0.0", 12}, std::pair{"192.168.0.0", 16},
                                    std::pair{"100.64.0.0", 10}}) {
        if (address.isInSubnet(QHostAddress(QString::fromLatin1(net)), bits)) return true;
    }
    return false;
}

bool isPrivateAddress(const QHostAddress& address) {
    if (address.isLoopback() || address.isLinkLocal()) return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) return isPrivateIpv4(address);
    if (address.isUniqueLocalUnicast() || address.isSiteLocal()) return true;
    // IPv4 mapped into IPv6 is judged as the IPv4 address it carries.
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && isPrivateAddress(QHostAddress(v4));
}

} // namespace

bool isLocalNetworkHost(const QString& host) {
    const QString name = host.toLower();
    QHostAddress address;
    if (address.setAddress(name)) return isPrivateAddress(address);
    if (name == u"localhost") return true;
    for (const char16_t* suffix : {u".localhost", u".local", u".lan", u".home.arpa"}) {
        if (name.endsWith(QStringView(suffix)) && name.size() > QStringView(suffix).size()) return true;
    }
    return false;
}

bool mayCarryCredentials(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss") return true;
    if (scheme == u"http" || scheme == u"ws") return isLocalNetworkHost(url.host());
    return false;
}

} // namespace tesra::sync
