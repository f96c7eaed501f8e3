#pragma once

#include "crypto/secret_bytes.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tesra::sync {

// What a binding hands the sync engine: where the account API is, the bearer token and the vault master
// key, and for an account signed in through the authentication service, how to refresh the token.
struct SyncBinding {
    QString baseUrl;
    QString accessToken;
    crypto::SecretBytes masterKey;
    std::optional<QString> credentialScope;
    // Signed in through the authentication service: the token expires and is refreshed.
    bool refreshable = false;
    std::optional<QString> refreshToken;
    qint64 accessExpiresAt = 0; // epoch seconds
};

// The authentication service refused the refresh token: the sign-in was revoked.
class SessionRevoked : public std::runtime_error {
public:
    SessionRevoked() : std::runtime_error("SessionRevoked") {}
};

struct RefreshedSession {
    QString accessToken;
    QString refreshToken; // empty: keep the one held
    qint64 expiresAt = 0; // epoch seconds
};

// Refreshes an access token at the authentication service and keeps a new refresh token in the keychain.
class SessionRefresher {
public:
    virtual ~SessionRefresher() = default;
    // Throws SessionRevoked when the service refuses the token, anything else for other failures.
    [[nodiscard]] virtual QCoro::Task<RefreshedSession> refresh(QString refreshToken) = 0;
    // Failures are the caller's to ignore.
    [[nodiscard]] virtual QCoro::Task<void> storeRefreshToken(QString credentialScope, QString refreshToken) = 0;
};

} // namespace tesra::sync
