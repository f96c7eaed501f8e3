#pragma once

#include <QString>

namespace tesra::account {

// The link that tells another device which self-hosted server to use, shown as a QR code by the sync pane.
// This application never acts on such a link itself: opening one only brings the window forward.
class SelfHostLink {
public:
    SelfHostLink() = delete;

    // "tesra://selfhost?url=" followed by the server address as a query component (its ":" and "/" in their
    // percent forms).
    [[nodiscard]] static QString build(const QString& serverAddress);
};

} // namespace tesra::account
