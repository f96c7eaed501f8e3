#pragma once

#include <QUrl>

namespace tesra::sync {

// Whether a bearer token may be sent to `url`: always over https and wss; over plain http and ws only to a host
// on this computer or the local network (isLocalNetworkHost), where no one outside the network sees the traffic.
// Any other scheme never carries one.
[[nodiscard]] bool mayCarryCredentials(const QUrl& url);

} // namespace tesra::sync
