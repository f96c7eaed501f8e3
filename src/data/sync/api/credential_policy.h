#pragma once

#include <QUrl>

namespace tesra::sync {

// Whether a bearer token may be sent to `url`: always over https and wss; over plain http and ws only to a
// loopback or private-network host (a self-hosted server on the same machine or the home network), where
// no one outside the network sees the traffic. Any other scheme never carries one.
[[nodiscard]] bool mayCarryCredentials(const QUrl& url);

// A loopback or private-network address, or a host name that only resolves inside a local network
// ("localhost", ".local", ".lan", ".home.arpa").
[[nodiscard]] bool isLocalNetworkHost(const QString& host);

} // namespace tesra::sync
