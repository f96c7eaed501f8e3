/*
 * Turns a binding's settings into JSON, saves them as the config file and removes the old key
 * file.
 */
#include "data/account/binding/sync_config.h"

#include "util/files/atomic_write.h"

#include <QDir>
#include <QFile>

namespace tesra::account {

json::Object SyncConfig::toJson() const {
    json::Object out{{QStringLiteral("url"), url},
                     {QStringLiteral("credential_scope"), credentialScope},
                     {QStringLiteral("token_store"), QStringLiteral("keychain")},
                     {QStringLiteral("auth_mode"), authMode},
                     {QStringLiteral("mode"), mode}};
    // An unset value leaves its key out instead of writing null.
    if (userId) out.set(QStringLiteral("user_id"), *userId);
    if (email) out.set(QStringLiteral("email"), *email);
    return out;
}

bool SyncConfigFiles::write(const SyncConfig& config) const {
    // The folder must exist before the write; mkpath also succeeds when it is already there.
    QDir().mkpath(m_dataDir);
    return files::writeFileAtomically(configFile(), json::writeUtf8(config.toJson()));
}

void SyncConfigFiles::deleteLegacyKeyFile() const { QFile::remove(legacyKeyFile()); }

} // namespace tesra::account
