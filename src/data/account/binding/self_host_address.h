#pragma once

#include <QString>

namespace tesra::account {

// Whether a self-hosted server address may be used. The bearer token derives from the vault passphrase and
// travels with every call, so plain http is only accepted for a server on this computer or the local network,
// by the rule the transport sends the token by (sync::isLocalNetworkHost), judging the host as the requests read
// it (sync::serverUrl). Every other address is left to the request itself (https, or one that does not parse and
// so cannot be reached).
[[nodiscard]] bool plainHttpRefused(const QString& address);

inline constexpr auto kPlainHttpRefused =
    "Use an https:// address. Plain http only works for a server on this computer or your local network.";

} // namespace tesra::account
