#pragma once

#include "util/json/json_value.h"

#include <QString>

#include <optional>

namespace tesra::account {

// What "config.json" records of a binding so the next start can restore it. It never holds a token: the
// keychain slots of the credential scope do.
struct SyncConfig {
    QString url; // the account API base, without trailing "/"
    QString credentialScope;
    QString authMode = QStringLiteral("device"); // "supabase" for a hosted sign-in
    QString mode = QStringLiteral("cloud");      // "selfhost" for a self-hosted server
    std::optional<QString> userId;
    std::optional<QString> email;

    // "url", "credential_scope", "token_store": "keychain", "auth_mode", "mode", then "user_id" and "email"
    // when given.
    [[nodiscard]] json::Object toJson() const;
};

// The binding's two files in the data directory: "config.json" and the legacy raw key file "key.bin".
class SyncConfigFiles {
public:
    explicit SyncConfigFiles(QString dataDir) : m_dataDir(std::move(dataDir)) {}

    [[nodiscard]] QString configFile() const { return m_dataDir + QStringLiteral("/config.json"); }
    [[nodiscard]] QString legacyKeyFile() const { return m_dataDir + QStringLiteral("/key.bin"); }
    // Rewrites "config.json" whole through a temporary file and a rename; false when that failed (the
    // binding holds for this run either way).
    bool write(const SyncConfig& config) const;
    // Errors are ignored: the file may well not exist.
    void deleteLegacyKeyFile() const;

private:
    QString m_dataDir;
};

} // namespace tesra::account
