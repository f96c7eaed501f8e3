#pragma once

#include "data/account/auth/supabase_session.h"
#include "data/sync/api/api_request.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <stdexcept>

namespace tesra {
class Clock;
}

namespace tesra::sync {
class ApiClient;
struct ApiResponse;
} // namespace tesra::sync

namespace tesra::account {

// Where the authentication service is and how this build introduces itself to it.
struct AuthService {
    QString base;              // the auth endpoint; trailing "/" characters are ignored
    QString publishableKey;    // sent as "apikey" with every request; public by design, not a secret
    QString passwordResetPage; // where the reset e-mail's link leads
};

// The identity providers of the browser sign-in, in the order the screens offer them.
enum class SupabaseProvider { google, github, apple };
[[nodiscard]] QString providerName(SupabaseProvider provider);

// The account was created but its address must be confirmed before anyone can sign in with it.
class EmailConfirmationPending : public std::runtime_error {
public:
    explicit EmailConfirmationPending(QString email);
    [[nodiscard]] const QString& email() const { return m_email; }

private:
    QString m_email;
};

// The client of the hosted authentication service's REST interface under "/auth/v1": sign-up, sign-in,
// token refresh, the browser sign-in's code exchange, confirmation and reset e-mails, e-mail change and
// global sign-out. It keeps no session: each operation sends one request (10 s at most) and turns the answer
// into a session, nothing, or a failure. Refused operations throw AccountError with the service's own
// sentence or a fallback; a refused refresh throws sync::SessionRevoked; transport failures and the
// deadline pass through as sync::ApiTransportError. Nothing here is logged.
class SupabaseAuth {
public:
    static constexpr std::chrono::milliseconds kDeadline{10'000};

    // `api` and `clock` must outlive this object.
    SupabaseAuth(sync::ApiClient& api, const Clock& clock, AuthService service);

    [[nodiscard]] QCoro::Task<SupabaseSession> signIn(QString email, QString password);
    // 400, 401 and 403 mean the refresh token is dead, whatever the body says.
    [[nodiscard]] QCoro::Task<SupabaseSession> refresh(QString refreshToken);
    [[nodiscard]] QCoro::Task<SupabaseSession> exchangeCode(QString authCode, QString codeVerifier);
    // Signs the new account in at once, or throws EmailConfirmationPending with `email` as it was passed.
    [[nodiscard]] QCoro::Task<SupabaseSession> signUp(QString email, QString password);
    [[nodiscard]] QCoro::Task<void> resendSignupConfirmation(QString email);
    [[nodiscard]] QCoro::Task<void> sendPasswordReset(QString email);
    // Revokes every refresh token of the account.
    [[nodiscard]] QCoro::Task<void> signOutGlobal(QString accessToken);
    [[nodiscard]] QCoro::Task<void> changeEmail(QString accessToken, QString newEmail);

    // The service's authorise page for a browser sign-in; sends nothing.
    [[nodiscard]] QUrl authorizeUrl(SupabaseProvider provider, const QString& redirectTo,
                                    const QString& codeChallenge) const;
    // PKCE (S256): 32 random bytes as base64url without "=", and the base64url SHA-256 of its UTF-8 bytes.
    [[nodiscard]] static QString newCodeVerifier();
    [[nodiscard]] static QString codeChallenge(const QString& verifier);

    // The sentence of a refused answer: the first of "msg", "error_description", "error" and "message" that
    // is present and not null, when it is a non-empty text; else the fallback.
    [[nodiscard]] static QString failureSentence(const json::Object& body, const QString& fallback);

private:
    [[nodiscard]] sync::ApiRequest request(QByteArray method, const QString& path, const sync::QueryItems& query,
                                           const std::optional<QString>& bearer = std::nullopt) const;
    [[nodiscard]] sync::ApiRequest post(const QString& path, const sync::QueryItems& query,
                                        const json::Object& body) const;
    [[nodiscard]] SupabaseSession sessionOrThrow(const sync::ApiResponse& answer) const;

    sync::ApiClient& m_api;
    const Clock& m_clock;
    AuthService m_service;
};

} // namespace tesra::account
