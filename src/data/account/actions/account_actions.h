#pragma once

#include "data/account/actions/share_upload.h"
#include "models/tesra.h"

#include <QByteArray>
#include <QCoroTask>

#include <functional>
#include <optional>

namespace tesra {
class Clock;
}

namespace tesra::sync {
class ApiClient;
class SyncEngine;
} // namespace tesra::sync

namespace tesra::account {

class AccountBinding;
class SupabaseAuth;

struct AccountActionsDeps {
    sync::ApiClient& api;
    const Clock& clock;
    sync::SyncEngine& engine;
    SupabaseAuth& auth;
    const AccountBinding& binding;
    BlobBytes blobBytes;
};

// What the security screen and the share dialog do with a bound account: change the vault passphrase or
// the account e-mail, sign out every device, delete the account, and make encrypted share links whose key
// only the link's fragment carries. The actions throw AccountError with the sentence to show (or let the
// authentication client's and the HTTP client's failures through); createShare throws ShareException.
// None of them changes local state when it fails.
class AccountActions {
public:
    explicit AccountActions(AccountActionsDeps deps) : m_deps(std::move(deps)) {}

    // Re-wraps the vault key under the new passphrase and replaces the account's key parameters; the key,
    // the keychain and the binding stay. Refused for a self-hosted server, whose token derives from the
    // passphrase and could not follow.
    [[nodiscard]] QCoro::Task<void> changePassphrase(QString newPassphrase);
    // Asks the authentication service to change the address; the binding keeps the old one until the next
    // sign-in.
    [[nodiscard]] QCoro::Task<void> changeEmail(QString newEmail);
    // Revokes every refresh token of the account; this device keeps working until its access token expires.
    [[nodiscard]] QCoro::Task<void> signOutEverywhere();
    // Deletes the account on the account API; the binding stays until the screen disconnects.
    [[nodiscard]] QCoro::Task<void> deleteAccount();

    // A bearer token and a server are known (also after a disconnect, which keeps both).
    [[nodiscard]] bool canShare() const;
    // The item sealed under a fresh key for `lifetimeSecs` (one reveal only with `oneView`).
    [[nodiscard]] QCoro::Task<ShareLink> createShare(models::Tesra item, bool oneView, qint64 lifetimeSecs);

private:
    AccountActionsDeps m_deps;
};

} // namespace tesra::account
