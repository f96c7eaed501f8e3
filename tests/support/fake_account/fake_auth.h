#pragma once

#include "support/fake_account/http_wire.h"
#include "util/json/json_value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tesra {
class Clock;
}

namespace tesra::fake {

class FakeAccount;

// The hosted authentication service as far as the app speaks it, served by FakeAccountServer under
// "/auth/v1" (so it shares that server's wire, request log and faults): the password, refresh and PKCE
// grants, sign-up with or without confirmation, resend, recover, global logout and e-mail change, and the
// browser sign-in's "/authorize", which redirects to the given loopback address with a code bound to the
// challenge it saw. Every request must carry the publishable key as "apikey". Access tokens it issues are
// accepted by the account it serves beside. Not thread-safe; the server serialises access.
class FakeAuth {
public:
    static constexpr auto kPublishableKey = "publishable_Test0-fakeAuthKey_abcdefghij";

    struct User {
        QString id;
        QString email;
        QString password;
        bool confirmed = true;
        std::optional<QString> pendingEmail; // asked for by a change not yet confirmed
    };
    struct Recovery {
        QString email;
        QString redirectTo;
    };

    FakeAuth(const Clock& clock, FakeAccount& account);

    // `path` lies below "/auth/v1".
    [[nodiscard]] HttpReply handle(const HttpRequest& request, const QByteArray& path);

    // ---- Users and sessions ----
    // A user who can sign in; answers its id.
    QString addUser(const QString& email, const QString& password, bool confirmed = true);
    [[nodiscard]] std::optional<User> user(const QString& email) const;
    // A session for the user as a password sign-in would give it, without the wire.
    [[nodiscard]] json::Object issueSession(const QString& email);
    // The refresh token stops working, as after a sign-out elsewhere.
    void revokeRefreshToken(const QString& token) { m_refresh.remove(token); }
    [[nodiscard]] bool refreshTokenValid(const QString& token) const { return m_refresh.contains(token); }

    // ---- Behaviour ----
    // New sign-ups must confirm their address first (the answer holds the user, no session).
    void setConfirmSignups(bool on) { m_confirmSignups = on; }
    // A refresh hands out a new refresh token and retires the old one.
    void setRotateRefreshTokens(bool on) { m_rotate = on; }
    void setExpiresIn(qint64 secs) { m_expiresIn = secs; }
    // Token answers carry the absolute "expires_at" besides "expires_in".
    void setSendExpiresAt(bool on) { m_sendExpiresAt = on; }
    // Who a browser sign-in signs in (created when missing).
    void setBrowserUser(const QString& email) { m_browserUser = email; }
    // The next browser sign-ins come back with these "error" and "error_description" parameters.
    void setAuthorizeError(std::optional<std::pair<QString, QString>> error) { m_authorizeError = std::move(error); }

    // ---- What it saw ----
    [[nodiscard]] const QList<Recovery>& recoveries() const { return m_recoveries; }
    [[nodiscard]] const QStringList& resends() const { return m_resends; }
    [[nodiscard]] int globalLogouts() const { return m_globalLogouts; }
    // The code challenges "/authorize" was given, in order.
    [[nodiscard]] const QStringList& challenges() const { return m_challenges; }

private:
    struct Code {
        QString userId;
        QString challenge;
    };

    HttpReply token(const HttpRequest& request);
    HttpReply signUp(const HttpRequest& request);
    HttpReply authorize(const HttpRequest& request);
    HttpReply logout(const HttpRequest& request);
    HttpReply updateUser(const HttpRequest& request);
    [[nodiscard]] HttpReply sessionReply(const QString& userId);
    [[nodiscard]] json::Object sessionFor(const QString& userId);
    [[nodiscard]] std::optional<QString> userOfAccessToken(const HttpRequest& request) const;
    [[nodiscard]] User* userById(const QString& id);
    [[nodiscard]] User* userByEmail(const QString& email);
    [[nodiscard]] QString mint(const char* prefix);

    const Clock& m_clock;
    FakeAccount& m_account;
    QList<User> m_users;
    QHash<QString, QString> m_access;  // access token -> user id
    QHash<QString, QString> m_refresh; // refresh token -> user id
    QHash<QString, Code> m_codes;      // authorisation code -> who and for which challenge
    quint64 m_minted = 0;
    bool m_confirmSignups = false;
    bool m_rotate = true;
    qint64 m_expiresIn = 3'600;
    bool m_sendExpiresAt = true;
    QString m_browserUser = QStringLiteral("browser@example.com");
    std::optional<std::pair<QString, QString>> m_authorizeError;
    QList<Recovery> m_recoveries;
    QStringList m_resends;
    int m_globalLogouts = 0;
    QStringList m_challenges;
};

} // namespace tesra::fake
