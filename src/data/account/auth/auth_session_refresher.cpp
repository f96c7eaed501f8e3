/*
 * Adapts the authentication client and the key store to the sync engine's refresher interface,
 * copying the new tokens and expiry into the engine's own session type.
 */
#include "data/account/auth/auth_session_refresher.h"

#include "crypto/keychain/secure_key_store.h"
#include "data/account/auth/supabase_auth.h"

namespace tesra::account {

// The client's SessionRevoked passes through unchanged, which sets a refused token apart from
// other failures.
QCoro::Task<sync::RefreshedSession> AuthSessionRefresher::refresh(QString refreshToken) {
    const SupabaseSession session = co_await m_auth.refresh(std::move(refreshToken));
    co_return sync::RefreshedSession{
        .accessToken = session.accessToken, .refreshToken = session.refreshToken, .expiresAt = session.expiresAt};
}

QCoro::Task<void> AuthSessionRefresher::storeRefreshToken(QString credentialScope, QString refreshToken) {
    co_await m_keys.putRefreshToken(std::move(credentialScope), std::move(refreshToken));
}

} // namespace tesra::account
