// Restoring a binding at start-up and ending one: the config.json and keychain side of the binding's life
// after a connect.
#include "data/account/binding/account_binding.h"

#include "crypto/keychain/secure_key_store.h"
#include "data/account/binding/binding_host.h"
#include "data/account/binding/self_host_address.h"
#include "data/sync/engine/sync_binding.h"
#include "data/sync/engine/sync_engine.h"
#include "platform/log/error_guard.h"

#include <QCoroFuture>
#include <QFile>
#include <QPromise>

namespace tesra::account {

namespace {

std::optional<json::Object> readObject(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto parsed = json::tryParse(file.readAll());
    if (!parsed || !parsed->isObject()) return std::nullopt;
    return parsed->toObject();
}

std::optional<QString> textOf(const json::Object& object, const QString& key) {
    const json::Value value = object.value(key);
    if (!value.isString()) return std::nullopt;
    return value.toString();
}

} // namespace

QCoro::Task<void> AccountBinding::restore() {
    try {
        co_await restoreOrStop();
    } catch (const std::exception&) {
        // A restore that stops leaves the desktop unbound; only a new connect binds it this run.
    }
}

QCoro::Task<void> AccountBinding::restoreOrStop() {
    const std::optional<json::Object> file = readObject(m_files.configFile());
    if (!file) co_return;
    std::optional<QString> url = textOf(*file, QStringLiteral("url"));
    if (!url) co_return;
    while (url->endsWith(u'/'))
        url->chop(1);
    // A stored plain-http address on a public host is refused as a connect would refuse it: the token would
    // travel in the clear.
    if (plainHttpRefused(*url)) co_return;
    m_deps.engine.setSyncUrl(*url);

    const std::optional<QString> legacyToken = textOf(*file, QStringLiteral("token"));
    std::optional<QString> scope = textOf(*file, QStringLiteral("credential_scope"));
    if (!scope && legacyToken) scope = crypto::SecureKeyStore::scopeFor(*url, *legacyToken);
    if (!scope) co_return;

    if (textOf(*file, QStringLiteral("auth_mode")).value_or(QStringLiteral("device")) == u"supabase") {
        co_await restoreHosted(*file, *url, *scope);
        co_return;
    }

    // A device binding: the token and the key from the keychain, or from the forms older versions left.
    crypto::SecureKeyStore& keys = m_deps.keys;
    std::optional<QString> token = co_await keys.getRefreshToken(*scope);
    if (!token) token = legacyToken;
    std::optional<crypto::SecretBytes> key = co_await keys.getMasterKey(*scope);
    if (!key) key = readLegacyKey();
    if (!token || !key || key->size() != crypto::SecureKeyStore::kKeyBytes) co_return;
    co_await m_deps.host.ensureBindingDeviceId();
    const std::optional<crypto::KeychainError> notStored = co_await storeSyncSecrets(*scope, *token, *key);
    if (notStored) co_return;
    const QString mode = textOf(*file, QStringLiteral("mode")).value_or(QStringLiteral("cloud"));
    m_selfHosted = mode == u"selfhost";
    // Nothing legacy stays: the token leaves the file and the raw key file goes.
    m_files.write({.url = *url, .credentialScope = *scope, .mode = mode});
    m_files.deleteLegacyKeyFile();
    const QString accountKey = QStringLiteral("legacy:") + *scope;
    if (m_deps.host.syncedAccount() != accountKey)
        m_deps.host.saveAccountState(accountKey, m_deps.host.mergeOfferDismissed());
    (void)platform::guarded(
        m_deps.engine.restore(sync::SyncBinding{
            .baseUrl = *url, .accessToken = *token, .masterKey = std::move(*key), .credentialScope = *scope}),
        QStringLiteral("sync"));
}

QCoro::Task<void> AccountBinding::restoreHosted(json::Object file, QString url, QString scope) {
    crypto::SecureKeyStore& keys = m_deps.keys;
    const std::optional<QString> refreshToken = co_await keys.getRefreshToken(scope);
    std::optional<crypto::SecretBytes> key = co_await keys.getMasterKey(scope);
    if (!refreshToken || !key) co_return;
    co_await m_deps.host.ensureBindingDeviceId();
    // No request here: the engine's first cycle refreshes the session, after the first frame. A refresh that
    // fails for want of a network keeps the binding (captures are queued meanwhile); a revoked one pauses it
    // signed out, as a revoke while running does.
    const std::optional<QString> userId = textOf(file, QStringLiteral("user_id"));
    m_email = textOf(file, QStringLiteral("email"));
    m_userId = userId;
    m_selfHosted = false;
    m_files.write({.url = url,
                   .credentialScope = scope,
                   .authMode = QStringLiteral("supabase"),
                   .mode = QStringLiteral("cloud"),
                   .userId = userId,
                   .email = m_email});
    if (userId) {
        const QString accountKey = QStringLiteral("supabase:") + *userId;
        if (m_deps.host.syncedAccount() != accountKey)
            m_deps.host.saveAccountState(accountKey, m_deps.host.mergeOfferDismissed());
    }
    (void)platform::guarded(m_deps.engine.restore(sync::SyncBinding{.baseUrl = url,
                                                                    .accessToken = QString(),
                                                                    .masterKey = std::move(*key),
                                                                    .credentialScope = scope,
                                                                    .refreshable = true,
                                                                    .refreshToken = refreshToken,
                                                                    .accessExpiresAt = 0}),
                            QStringLiteral("sync"));
}

std::optional<crypto::SecretBytes> AccountBinding::readLegacyKey() const {
    QFile file(m_files.legacyKeyFile());
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    crypto::SecretBytes key(bytes);
    crypto::wipeBytes(bytes);
    return key;
}

std::optional<QString> AccountBinding::scopeFromConfig() const {
    const std::optional<json::Object> file = readObject(m_files.configFile());
    return file ? textOf(*file, QStringLiteral("credential_scope")) : std::nullopt;
}

void AccountBinding::disconnect() {
    const std::optional<QString> scope =
        m_deps.engine.credentialScope() ? m_deps.engine.credentialScope() : scopeFromConfig();
    m_deps.engine.disconnect();
    m_selfHosted = false;
    m_email.reset();
    QFile::remove(m_files.configFile());
    m_files.deleteLegacyKeyFile();
    if (scope) startSlotDeletion(*scope);
}

void AccountBinding::startSlotDeletion(const QString& scope) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_deletions.insert(scope, promise->future());
    auto deleteSlots = [](crypto::SecureKeyStore& keys, QString scope,
                          std::shared_ptr<QPromise<void>> done) -> QCoro::Task<void> {
        try {
            co_await keys.deleteMasterKey(scope);
        } catch (const std::exception&) {
        }
        try {
            co_await keys.deleteRefreshToken(scope);
        } catch (const std::exception&) {
        }
        done->finish();
    };
    (void)platform::guarded(deleteSlots(m_deps.keys, scope, promise), QStringLiteral("disconnect"));
}

QCoro::Task<void> AccountBinding::awaitSlotDeletion(QString scope) {
    // A connect to the same credentials must not have its fresh secrets deleted by a disconnect's late
    // deletions.
    while (m_deletions.contains(scope)) {
        QFuture<void> pending = m_deletions.value(scope);
        if (pending.isFinished()) {
            m_deletions.remove(scope);
            break;
        }
        co_await pending;
    }
}

} // namespace tesra::account
