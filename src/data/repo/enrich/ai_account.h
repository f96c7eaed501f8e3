#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

namespace tesra::repo {

// What enrichment needs to know of the sync binding, which the repository holds for the sync engine. The
// signatures are the repository's own, so it answers them with the members it already has.
class AiAccount {
public:
    virtual ~AiAccount() = default;
    // AI records go out, and work is claimed, only while a vault is bound.
    [[nodiscard]] virtual bool vaultKeyHeld() const = 0;
    [[nodiscard]] virtual std::optional<QString> deviceId() const = 0;
    // The account API base URL without trailing "/" followed by `path`; none while no server is bound.
    [[nodiscard]] virtual std::optional<QUrl> apiUrl(const QString& path) const = 0;
    // Bearer token, "X-Tesra-Device" and "X-Tesra-App-Version", each when known.
    [[nodiscard]] virtual QHash<QByteArray, QByteArray> requestHeaders() const = 0;
};

} // namespace tesra::repo
