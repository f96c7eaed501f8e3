#pragma once

#include "data/sync/engine/sync_binding.h"

namespace tesra::crypto {
class SecureKeyStore;
}

namespace tesra::account {

class SupabaseAuth;

// The sync engine's token refresh through the authentication service; a rotated refresh token goes to the
// keychain slot of the binding's credential scope.
class AuthSessionRefresher final : public sync::SessionRefresher {
public:
    // Both must outlive this object.
    AuthSessionRefresher(SupabaseAuth& auth, crypto::SecureKeyStore& keys) : m_auth(auth), m_keys(keys) {}

    QCoro::Task<sync::RefreshedSession> refresh(QString refreshToken) override;
    QCoro::Task<void> storeRefreshToken(QString credentialScope, QString refreshToken) override;

private:
    SupabaseAuth& m_auth;
    crypto::SecureKeyStore& m_keys;
};

} // namespace tesra::account
