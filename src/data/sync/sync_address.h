#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace tesra::sync {

// Where sync sends, as the screens read it: the server's base URL (of the binding, or of a saved binding that could
// not be restored), and the address of a path on it while requests may go there.
class SyncAddress {
public:
    virtual ~SyncAddress() = default;
    [[nodiscard]] virtual std::optional<QString> syncUrl() const = 0;
    // The base URL followed by `path`; none without a base URL and while signed out (nothing may be sent).
    [[nodiscard]] virtual std::optional<QUrl> apiUrl(const QString& path) const = 0;
};

} // namespace tesra::sync
