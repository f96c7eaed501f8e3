#pragma once

#include "crypto/keychain/secure_key_store.h"
#include "crypto/secret_bytes.h"
#include "data/account/auth/supabase_session.h"
#include "data/account/binding/sync_config.h"
#include "util/json/json_value.h"

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>

#include <optional>

namespace tesra {
class Clock;
}

namespace tesra::crypto {
class SecureKeyStore;
}

namespace tesra::sync {
class ApiClient;
class SyncEngine;
struct ApiResponse;
} // namespace tesra::sync

namespace tesra::account {

class BindingHost;
class SupabaseAuth;

// Everything a binding is built from; all of it must outlive the binding.
struct AccountBindingDeps {
    QString dataDir; // config.json and key.bin
    sync::ApiClient& api;
    sync::SyncEngine& engine;
    crypto::SecureKeyStore& keys;
    const Clock& clock;
    BindingHost& host;
    SupabaseAuth& auth;
    QString hostedApiBase; // the hosted account API
};

// The sentence a connect fails with when the keychain did not keep its credentials: what failed, then the cause and
// the one thing to do.
[[nodiscard]] QString credentialsNotStored(crypto::KeychainError::Cause cause);

// Binds this desktop to one sync account: a hosted account signed in through the authentication service,
// or a self-hosted server whose bearer token derives from the vault passphrase. A connect obtains the vault
// master key (unwrapped from the account's key parameters, created when it has none, taken from a recovery
// kit or handed over by pairing), stores the token and the key in the keychain under the binding's
// credential scope (read back before anything else is written), records the binding in config.json, runs
// the account-switch bookkeeping and starts the sync engine. A connect that fails before the keychain
// write changes nothing.
//
// Connects fail with AccountError carrying the sentence the screen shows, or let through the failure of
// what they call (the authentication client's sentences and deadline, a recovery kit's
// RecoveryKitException, transport failures). Everything runs on the UI loop; the screens keep one connect
// in flight.
//
// Binding to an account other than the last one holds every local item under the old account (the merge
// offer); returning to an account releases exactly its items and queues them for push.
class AccountBinding {
public:
    static constexpr auto kPreviousAccount = "previous-account";

    explicit AccountBinding(AccountBindingDeps deps);

    // ---- Hosted connects ----
    [[nodiscard]] QCoro::Task<void> connectSupabase(QString email, QString password, QString passphrase);
    [[nodiscard]] QCoro::Task<void> connectSupabaseWithKit(QString email, QString password, QString kitText,
                                                           QString newPassphrase);
    [[nodiscard]] QCoro::Task<void> connectSupabaseSession(SupabaseSession session, QString passphrase,
                                                           bool createIfMissing);
    [[nodiscard]] QCoro::Task<void> connectSupabaseSessionWithKit(SupabaseSession session, QString kitText,
                                                                  QString newPassphrase);
    // The key a paired device handed over, already checked against the account.
    [[nodiscard]] QCoro::Task<void> connectSupabaseSessionWithMk(SupabaseSession session,
                                                                 crypto::SecretBytes masterKey);

    // ---- Self-hosted connects ----
    // Enrols this device with the server (the secret is optional), then connectSync.
    [[nodiscard]] QCoro::Task<void> connectSelfHost(QString address, QString passphrase, QString enrollSecret);
    [[nodiscard]] QCoro::Task<void> connectSync(QString address, QString token, QString passphrase);

    // ---- Merge offer ----
    // Releases every held item into the bound account and pushes everything; nothing without a store, a
    // vault key or held items.
    [[nodiscard]] QCoro::Task<void> acceptMergeOffer();
    void dismissMergeOffer();
    // Deletes the held items on this device only (no remote delete), and the blob files no remaining item
    // uses; answers how many were deleted.
    int deleteMergeOffer();

    // ---- State ----
    [[nodiscard]] bool selfHosted() const { return m_selfHosted; }
    [[nodiscard]] const std::optional<QString>& email() const { return m_email; }
    [[nodiscard]] const std::optional<QString>& userId() const { return m_userId; }
    // The last connect made a new vault key: the app shell shows the recovery kit once, then clears this.
    [[nodiscard]] bool vaultCreated() const { return m_vaultCreated; }
    void clearVaultCreated() { m_vaultCreated = false; }

    // ---- Restoring and ending a binding (binding_restore.cpp) ----
    // Restores the binding an earlier run saved (config.json and the keychain, or the legacy token and
    // key.bin, which move into the keychain) and hands it to the engine, whose first cycle (a hosted session's
    // refresh included) runs afterwards, unawaited: this sends no request. Never fails; on any problem the
    // desktop stays unbound.
    [[nodiscard]] QCoro::Task<void> restore();
    // Unbinds this desktop: the engine stops and forgets key and token, config.json and key.bin go, and the
    // scope's keychain slots are deleted in the background (a later connect of the same scope waits for
    // that). Items, outbox, cursors and the last base URL stay. File and keychain errors are ignored.
    void disconnect();

    // ---- Shared with restoring and ending a binding ----
    // Writes the token and the key to the scope's slots and reads the key back; on any failure both slots
    // are deleted again and the answer is what went wrong (none once both are stored).
    [[nodiscard]] QCoro::Task<std::optional<crypto::KeychainError>> storeSyncSecrets(QString scope, QString token,
                                                                                     crypto::SecretBytes key);
    [[nodiscard]] const SyncConfigFiles& files() const { return m_files; }
    // A 403 body of an enrolment that names the enrolment secret as the reason.
    [[nodiscard]] static bool isEnrollSecretError(const QByteArray& body);

private:
    struct Created;

    [[nodiscard]] QString hostedBase() const;
    [[nodiscard]] QCoro::Task<sync::ApiResponse> getKeyParams(QString base, QString token);
    [[nodiscard]] QCoro::Task<sync::ApiResponse> putKeyParams(QString base, QString token, json::Object params,
                                                              bool replace);
    // Unwraps the account's key with the passphrase, or creates the vault when it has none.
    [[nodiscard]] QCoro::Task<crypto::SecretBytes> obtainMasterKey(QString base, QString token, QString passphrase,
                                                                   bool createIfMissing, QString unauthorized);
    [[nodiscard]] QCoro::Task<crypto::SecretBytes> createVault(QString base, QString token, QString passphrase);
    [[nodiscard]] QCoro::Task<crypto::SecretBytes> unwrapOrFail(json::Object params, QString passphrase);
    // The recovery-kit flows after sign-in: check the kit against the account, re-wrap, bind.
    [[nodiscard]] QCoro::Task<void> bindWithKit(QString base, SupabaseSession session, QString kitText,
                                                QString newPassphrase);
    [[nodiscard]] QCoro::Task<void> bindSupabaseSession(QString base, SupabaseSession session,
                                                        crypto::SecretBytes masterKey);
    [[nodiscard]] QCoro::Task<void> enrollSelfHost(QString address, QString token, QString enrollSecret);
    // The account-switch bookkeeping; answers whether every local item is to be pushed (no switch).
    bool prepareBind(const QString& accountKey);
    [[nodiscard]] QCoro::Task<void> restoreOrStop();
    [[nodiscard]] QCoro::Task<void> restoreHosted(json::Object file, QString url, QString scope);
    [[nodiscard]] std::optional<crypto::SecretBytes> readLegacyKey() const;
    [[nodiscard]] std::optional<QString> scopeFromConfig() const;
    void startSlotDeletion(const QString& scope);
    [[nodiscard]] QCoro::Task<void> awaitSlotDeletion(QString scope);

    AccountBindingDeps m_deps;
    SyncConfigFiles m_files;
    bool m_selfHosted = false;
    std::optional<QString> m_email;
    std::optional<QString> m_userId;
    bool m_vaultCreated = false;
    QHash<QString, QFuture<void>> m_deletions; // keychain slots a disconnect is still deleting, by scope
};

} // namespace tesra::account
