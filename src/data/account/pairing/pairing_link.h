#pragma once

#include <QString>

#include <optional>

namespace tesra::account {

// The address of the web pairing page for a device without a camera app: the pairing text travels in the
// fragment, which browsers never send to a server.
class PairingLink {
public:
    PairingLink() = delete;

    // page + "#" + fragment + "&t=" + epoch seconds, then "&e=" + the e-mail as a query component when one
    // is given and not empty.
    [[nodiscard]] static QString build(const QString& page, const QString& fragment,
                                       const std::optional<QString>& email, qint64 epochSecs);
};

} // namespace tesra::account
