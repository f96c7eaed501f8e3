#pragma once

#include <QString>

namespace tesra::sync {

// The one rule for "this computer or the local network", used wherever plain http may carry the bearer token (the
// self-hosted connect check and the transport's credential policy alike, so an address one accepts the other
// never refuses): a loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7, fec0::/10) or link-local
// (169.254/16, fe80::/10) address, IPv4 mapped into IPv6 judged as the IPv4 address it carries; or a name that
// resolves only inside a local network ("localhost", ".localhost", ".local", ".lan", ".home.arpa"), with or without
// the dot that ends a fully qualified name. The carrier-grade NAT range (100.64/10) is not: the provider's
// network carries it, beyond the home.
[[nodiscard]] bool isLocalNetworkHost(const QString& host);

} // namespace tesra::sync
