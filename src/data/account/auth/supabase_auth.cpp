/*
 * Talks to the authentication service over HTTP: a call builds a request with the publishable key,
 * sends it and turns the answer into a session or an exception. Password, refresh-token and code
 * sign-ins share the /token path, differ in grant_type and end in sessionOrThrow; calls that
 * return no session check only the status. For a browser sign-in the caller makes a verifier, puts
 * its challenge into authorizeUrl and later gives the same verifier to exchangeCode.
 */
#include "data/account/auth/supabase_auth.h"

#include "crypto/base64.h"
#include "crypto/secure_random.h"
#include "crypto/sha256.h"
#include "data/account/account_error.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_binding.h"
#include "util/time/clock.h"

namespace tesra::account {

namespace {

constexpr auto kAuthPath = "/auth/v1";

// A body that is not a JSON object becomes an empty one. An error then gets its fallback sentence,
// and a success is found to lack a token.
json::Object decoded(const sync::ApiResponse& answer) { return answer.object().value_or(json::Object{}); }

// Only the status decides, so an empty body is fine for calls that need nothing back.
void throwUnlessBelow400(const sync::ApiResponse& answer, const QString& fallback) {
    if (answer.status >= 400) throw AccountError(SupabaseAuth::failureSentence(decoded(answer), fallback));
}

// A key that is present but holds JSON null counts as no token.
bool hasAccessToken(const json::Object& body) {
    const json::Value* token = body.find(QStringLiteral("access_token"));
    return token && !token->isNull();
}

} // namespace

QString providerName(SupabaseProvider provider) {
    switch (provider) {
    case SupabaseProvider::google:
        return QStringLiteral("google");
    case SupabaseProvider::github:
        return QStringLiteral("github");
    case SupabaseProvider::apple:
        return QStringLiteral("apple");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new provider is not handled.
    return {};
}

// The base class is initialized before m_email, so the message is built while email still holds
// its text; the move comes second.
EmailConfirmationPending::EmailConfirmationPending(QString email)
    : std::runtime_error(("EmailConfirmationPending(" + email + ")").toStdString()), m_email(std::move(email)) {}

SupabaseAuth::SupabaseAuth(sync::ApiClient& api, const Clock& clock, AuthService service)
    : m_api(api), m_clock(clock), m_service(std::move(service)) {}

// A path such as "/token" is joined to the base as "/auth/v1/token". The publishable key goes with
// every request, while the Authorization header is added only when a user's access token is given.
sync::ApiRequest SupabaseAuth::request(QByteArray method, const QString& path, const sync::QueryItems& query,
                                       const std::optional<QString>& bearer) const {
    sync::ApiRequest out{.method = std::move(method),
                         .url = sync::withQuery(sync::joinUrl(m_service.base, QLatin1String(kAuthPath) + path), query),
                         .deadline = kDeadline};
    out.headers.insert("apikey", m_service.publishableKey.toUtf8());
    out.headers.insert("Content-Type", "application/json");
    if (bearer) out.headers.insert("Authorization", "Bearer " + bearer->toUtf8());
    return out;
}

// Sends no bearer token, as the calls built on it work without an access token.
sync::ApiRequest SupabaseAuth::post(const QString& path, const sync::QueryItems& query,
                                    const json::Object& body) const {
    return request("POST", path, query).withJson(body);
}

// The first key that is present and not null decides. With msg null and error "invalid_grant" the
// result is "invalid_grant"; with msg 5 and message "x" it is the fallback, because the search
// stops at msg even though it holds no usable text.
QString SupabaseAuth::failureSentence(const json::Object& body, const QString& fallback) {
    for (const char* key : {"msg", "error_description", "error", "message"}) {
        const json::Value* value = body.find(QString::fromLatin1(key));
        if (!value || value->isNull()) continue;
        if (value->isString() && !value->toString().isEmpty()) return value->toString();
        return fallback;
    }
    return fallback;
}

// Needs both a status below 400 and a token: a 200 without access_token fails like an error
// status, with the body's own sentence if it has one.
SupabaseSession SupabaseAuth::sessionOrThrow(const sync::ApiResponse& answer) const {
    const json::Object body = decoded(answer);
    if (answer.status < 400 && hasAccessToken(body)) return SupabaseSession::fromJson(body, m_clock.nowMs());
    throw AccountError(failureSentence(body, QStringLiteral("Authentication failed.")));
}

QCoro::Task<SupabaseSession> SupabaseAuth::signIn(QString email, QString password) {
    sync::ApiRequest out = post(QStringLiteral("/token"), {{QStringLiteral("grant_type"), QStringLiteral("password")}},
                                json::Object{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    co_return sessionOrThrow(answer);
}

QCoro::Task<SupabaseSession> SupabaseAuth::refresh(QString refreshToken) {
    sync::ApiRequest out =
        post(QStringLiteral("/token"), {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}},
             json::Object{{QStringLiteral("refresh_token"), refreshToken}});
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    // These statuses are taken as a refusal of the refresh token itself. Others, such as 429 or
    // 500, go on to sessionOrThrow and become an AccountError, so a passing outage is not reported
    // as a revoked session.
    if (answer.status == 400 || answer.status == 401 || answer.status == 403) throw sync::SessionRevoked();
    co_return sessionOrThrow(answer);
}

// The verifier must be the one whose challenge went into authorizeUrl for this sign-in, since the
// service hashes it and compares.
QCoro::Task<SupabaseSession> SupabaseAuth::exchangeCode(QString authCode, QString codeVerifier) {
    sync::ApiRequest out =
        post(QStringLiteral("/token"), {{QStringLiteral("grant_type"), QStringLiteral("pkce")}},
             json::Object{{QStringLiteral("auth_code"), authCode}, {QStringLiteral("code_verifier"), codeVerifier}});
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    co_return sessionOrThrow(answer);
}

QCoro::Task<SupabaseSession> SupabaseAuth::signUp(QString email, QString password) {
    sync::ApiRequest out = post(QStringLiteral("/signup"), {},
                                json::Object{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    throwUnlessBelow400(answer, QStringLiteral("Sign-up failed."));
    const json::Object body = decoded(answer);
    // A success without a token means the account waits for its e-mail to be confirmed. The status
    // check has to come first, or a refused sign-up would look the same. The address was copied
    // into the request, not moved, because it is needed here.
    if (!hasAccessToken(body)) throw EmailConfirmationPending(email);
    co_return SupabaseSession::fromJson(body, m_clock.nowMs());
}

QCoro::Task<void> SupabaseAuth::resendSignupConfirmation(QString email) {
    sync::ApiRequest out =
        post(QStringLiteral("/resend"), {},
             json::Object{{QStringLiteral("type"), QStringLiteral("signup")}, {QStringLiteral("email"), email}});
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    throwUnlessBelow400(answer, QStringLiteral("Could not resend the confirmation email."));
}

QCoro::Task<void> SupabaseAuth::sendPasswordReset(QString email) {
    sync::ApiRequest out =
        post(QStringLiteral("/recover"), {{QStringLiteral("redirect_to"), m_service.passwordResetPage}},
             json::Object{{QStringLiteral("email"), email}});
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    throwUnlessBelow400(answer, QStringLiteral("Could not send the reset email."));
}

QCoro::Task<void> SupabaseAuth::signOutGlobal(QString accessToken) {
    // Has no JSON body: the bearer token says whose sessions end, and the scope says how many.
    sync::ApiRequest out =
        request("POST", QStringLiteral("/logout"), {{QStringLiteral("scope"), QStringLiteral("global")}}, accessToken);
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    throwUnlessBelow400(answer, QStringLiteral("Could not sign out other devices."));
}

QCoro::Task<void> SupabaseAuth::changeEmail(QString accessToken, QString newEmail) {
    sync::ApiRequest out = request("PUT", QStringLiteral("/user"), {}, accessToken)
                               .withJson(json::Object{{QStringLiteral("email"), newEmail}});
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    throwUnlessBelow400(answer, QStringLiteral("Could not update the email."));
}

// Builds a request only to take its URL, so path and query are put together as for the other
// calls. Nothing is sent, and the headers set on the request are dropped with it.
QUrl SupabaseAuth::authorizeUrl(SupabaseProvider provider, const QString& redirectTo,
                                const QString& codeChallenge) const {
    return request("GET", QStringLiteral("/authorize"),
                   {{QStringLiteral("provider"), providerName(provider)},
                    {QStringLiteral("redirect_to"), redirectTo},
                    {QStringLiteral("code_challenge"), codeChallenge},
                    // Lower case, as the service spells the method.
                    {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}})
        .url;
}

// 32 random bytes become 43 characters without padding, the shortest verifier PKCE allows.
QString SupabaseAuth::newCodeVerifier() { return crypto::toBase64UrlUnpadded(crypto::SecureRandom::bytes(32)); }

// Hashes the verifier's text as sent, not the 32 bytes it encodes, because the service computes
// the challenge from that text too.
QString SupabaseAuth::codeChallenge(const QString& verifier) {
    return crypto::toBase64UrlUnpadded(crypto::sha256(verifier.toUtf8()));
}

} // namespace tesra::account
