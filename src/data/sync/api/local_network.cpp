/*
 * Judges a host from its text alone, without a name lookup. Text that reads as an IP address is
 * decided by its range; other text is decided by its name or suffix.
 */
#include "data/sync/api/local_network.h"

#include <QHostAddress>

#include <utility>

namespace tesra::sync {

namespace {

bool isLocalAddress(const QHostAddress& address) {
    if (address.isLoopback() || address.isLinkLocal()) return true;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        for (const auto& [net, bits] :
             {std::pair{"10.0.0.0", 8}, std::pair{"172.16.0.0", 12}, std::pair{"192.168.0.0", 16}}) {
            if (address.isInSubnet(QHostAddress(QString::fromLatin1(net)), bits)) return true;
        }
        return false;
    }
    if (address.isUniqueLocalUnicast() || address.isSiteLocal()) return true;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped && isLocalAddress(QHostAddress(v4));
}

} // namespace

bool isLocalNetworkHost(const QString& host) {
    QString name = host.toLower();
    // A single dot is removed, so "localhost." matches while "localhost.." does not.
    if (name.endsWith(u'.')) name.chop(1);
    QHostAddress address;
    // An address outside the local ranges is refused here and does not reach the name rules.
    if (address.setAddress(name)) return isLocalAddress(address);
    if (name == u"localhost") return true;
    for (const char16_t* suffix : {u".localhost", u".local", u".lan", u".home.arpa"}) {
        const QStringView ending(suffix);
        // The part before the suffix must be a name: "x.local" is, ".local" and "a..local" are not.
        if (name.endsWith(ending) && name.size() > ending.size() && name[name.size() - ending.size() - 1] != u'.')
            return true;
    }
    return false;
}

} // namespace tesra::sync
