/*
 * Answers sign-in requests from memory: handle() picks a handler by path and method, the handler
 * reads the query or JSON body, and the result goes back as an HttpReply. Successful sign-ins and
 * refreshes all end in sessionFor(), which mints a token pair, files both tokens under the user's
 * id and makes the account accept the access token. A browser sign-in takes two calls: authorize()
 * stores a code with its challenge, then token() redeems it against the verifier. Users are never
 * removed, so an id held by a token or code keeps resolving. Nothing here locks; calls must come
 * one at a time.
 */
#include "support/fake_account/fake_auth.h"

#include "support/fake_account/fake_account.h"
#include "util/time/clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace tesra::fake {

namespace {

HttpReply jsonReply(int status, const json::Value& value) { return {.status = status, .body = json::writeUtf8(value)}; }

// The service's two error shapes: OAuth-style grants and the rest of its interface.
HttpReply grantError(const QString& description) {
    return jsonReply(400, json::Object{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                       {QStringLiteral("error_description"), description}});
}
HttpReply msgError(int status, const QString& msg) {
    return jsonReply(status, json::Object{{QStringLiteral("code"), status}, {QStringLiteral("msg"), msg}});
}

// A body that does not parse, or parses to something other than an object, reads as an empty
// object. Handlers then treat it like a request with its fields left out and need no error path
// for bad JSON.
json::Object bodyOf(const HttpRequest& request) {
    const auto value = json::tryParse(request.body);
    return value && value->isObject() ? value->toObject() : json::Object{};
}

QString text(const json::Object& body, const char* key) { return body.value(QString::fromLatin1(key)).stringOr(); }

json::Object userJson(const FakeAuth::User& user) {
    json::Object out{{QStringLiteral("id"), user.id}, {QStringLiteral("email"), user.email}};
    if (user.pendingEmail) out.set(QStringLiteral("new_email"), *user.pendingEmail);
    return out;
}

} // namespace

FakeAuth::FakeAuth(const Clock& clock, FakeAccount& account) : m_clock(clock), m_account(account) {}

// One counter serves all prefixes, so no two values from this instance are equal: a first session
// gets "at-1-…" and "rt-2-…". The random base-36 tail keeps values of separate instances apart,
// though their counters both start at 1.
QString FakeAuth::mint(const char* prefix) {
    const quint64 salt = QRandomGenerator::global()->generate64();
    return QString::fromLatin1(prefix) + u'-' + QString::number(++m_minted) + u'-' + QString::number(salt, 36);
}

QString FakeAuth::addUser(const QString& email, const QString& password, bool confirmed) {
    // A known address is updated in place and keeps its id, so tokens already issued for it still
    // lead to the same user.
    if (User* known = userByEmail(email)) {
        known->password = password;
        known->confirmed = confirmed;
        return known->id;
    }
    // Numbering by list size gives "user-1", then "user-2"; it stays unique only because no user
    // is ever taken out of the list.
    const QString id = QStringLiteral("user-%1").arg(m_users.size() + 1);
    m_users.append({.id = id, .email = email, .password = password, .confirmed = confirmed});
    return id;
}

// The match is exact, case included, unlike userByEmail(). The answer is a copy, so changing it
// leaves the stored user alone.
std::optional<FakeAuth::User> FakeAuth::user(const QString& email) const {
    for (const User& known : m_users) {
        if (known.email == email) return known;
    }
    return std::nullopt;
}

// The pointer goes into m_users and holds only until addUser() appends again, which may move the
// elements.
FakeAuth::User* FakeAuth::userById(const QString& id) {
    for (User& known : m_users) {
        if (known.id == id) return &known;
    }
    return nullptr;
}

FakeAuth::User* FakeAuth::userByEmail(const QString& email) {
    for (User& known : m_users) {
        if (known.email.compare(email, Qt::CaseInsensitive) == 0) return &known;
    }
    return nullptr;
}

// Checks neither password nor confirmation; an unknown address yields an empty object and mints
// nothing.
json::Object FakeAuth::issueSession(const QString& email) {
    const User* known = userByEmail(email);
    return known ? sessionFor(known->id) : json::Object{};
}

json::Object FakeAuth::sessionFor(const QString& userId) {
    const QString access = mint("at");
    const QString refresh = mint("rt");
    m_access.insert(access, userId);
    m_refresh.insert(refresh, userId);
    m_account.acceptToken(access);
    json::Object session{{QStringLiteral("access_token"), access},
                         {QStringLiteral("token_type"), QStringLiteral("bearer")},
                         {QStringLiteral("expires_in"), m_expiresIn}};
    // Uses the injected clock, so a test that sets the time can predict it: at second 1000 with a
    // lifetime of 3600 this is 4600.
    if (m_sendExpiresAt) session.set(QStringLiteral("expires_at"), m_clock.nowSecs() + m_expiresIn);
    session.set(QStringLiteral("refresh_token"), refresh);
    if (const User* known = userById(userId)) session.set(QStringLiteral("user"), userJson(*known));
    return session;
}

HttpReply FakeAuth::sessionReply(const QString& userId) { return jsonReply(200, sessionFor(userId)); }

// Asks only whether the token was issued here; its lifetime plays no part in the lookup.
std::optional<QString> FakeAuth::userOfAccessToken(const HttpRequest& request) const {
    const auto found = m_access.constFind(request.bearer());
    if (found == m_access.constEnd()) return std::nullopt;
    return *found;
}

HttpReply FakeAuth::handle(const HttpRequest& request, const QByteArray& path) {
    // The browser sign-in's page is opened by a browser, which knows no key.
    if (path == "/authorize" && request.method == "GET") return authorize(request);
    // From here on the key is required, so a missing or different one gives 401 even for a path
    // that does not exist.
    if (request.header("apikey") != kPublishableKey)
        return jsonReply(401, json::Object{{QStringLiteral("message"), QStringLiteral("Invalid API key")}});
    if (path == "/token" && request.method == "POST") return token(request);
    if (path == "/signup" && request.method == "POST") return signUp(request);
    // Resend and recover answer 200 whether or not the address belongs to a user; the request is
    // just noted for the test to inspect.
    if (path == "/resend" && request.method == "POST") {
        m_resends << text(bodyOf(request), "email");
        return jsonReply(200, json::Object{});
    }
    if (path == "/recover" && request.method == "POST") {
        m_recoveries.append(
            {.email = text(bodyOf(request), "email"), .redirectTo = request.queryValue(QStringLiteral("redirect_to"))});
        return jsonReply(200, json::Object{});
    }
    if (path == "/logout" && request.method == "POST") return logout(request);
    if (path == "/user" && request.method == "PUT") return updateUser(request);
    return msgError(404, QStringLiteral("Not found"));
}

HttpReply FakeAuth::token(const HttpRequest& request) {
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    const json::Object body = bodyOf(request);
    if (grant == u"password") {
        const User* known = userByEmail(text(body, "email"));
        // An unknown address and a wrong password give the same answer. Confirmation is looked at
        // afterwards, so "Email not confirmed" appears only when the password was right.
        if (!known || known->password != text(body, "password"))
            return grantError(QStringLiteral("Invalid login credentials"));
        if (!known->confirmed) return grantError(QStringLiteral("Email not confirmed"));
        return sessionReply(known->id);
    }
    if (grant == u"refresh_token") {
        const QString presented = text(body, "refresh_token");
        const auto found = m_refresh.constFind(presented);
        if (found == m_refresh.constEnd())
            return grantError(QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
        // Copied because sessionFor() inserts into m_refresh and remove() takes from it, and
        // either can invalidate the iterator.
        const QString userId = *found;
        if (!m_rotate) {
            json::Object session = sessionFor(userId);
            // sessionFor() always registers a new refresh token. Without rotation that one is
            // withdrawn again and the answer carries the presented token, which stays valid.
            m_refresh.remove(session.value(QStringLiteral("refresh_token")).stringOr());
            session.set(QStringLiteral("refresh_token"), presented);
            return jsonReply(200, session);
        }
        m_refresh.remove(presented);
        return sessionReply(userId);
    }
    if (grant == u"pkce") {
        const auto found = m_codes.constFind(text(body, "auth_code"));
        if (found == m_codes.constEnd())
            return grantError(QStringLiteral("invalid flow state, no valid flow state found"));
        const Code code = *found;
        // The code is spent before the verifier is checked, so a failed attempt uses it up too.
        // The entry is copied first because erasing ends the iterator.
        m_codes.erase(found);
        // The S256 form of the verifier: a 32-byte digest becomes 43 base64url characters once the
        // padding is dropped. The stored challenge must have the same form, as they are compared
        // as text.
        const QByteArray hashed =
            QCryptographicHash::hash(text(body, "code_verifier").toUtf8(), QCryptographicHash::Sha256)
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (QString::fromLatin1(hashed) != code.challenge)
            return grantError(QStringLiteral("code challenge does not match previously saved code verifier"));
        return sessionReply(code.userId);
    }
    return msgError(400, QStringLiteral("Unsupported grant type"));
}

HttpReply FakeAuth::signUp(const HttpRequest& request) {
    const json::Object body = bodyOf(request);
    const QString email = text(body, "email");
    const QString password = text(body, "password");
    if (email.isEmpty() || !email.contains(u'@'))
        return msgError(400, QStringLiteral("Unable to validate email address"));
    if (password.size() < 6) return msgError(422, QStringLiteral("Password should be at least 6 characters."));
    if (userByEmail(email)) return msgError(422, QStringLiteral("User already registered"));
    const QString id = addUser(email, password, !m_confirmSignups);
    if (m_confirmSignups) return jsonReply(200, userJson(*userById(id)));
    return sessionReply(id);
}

HttpReply FakeAuth::authorize(const HttpRequest& request) {
    const QString redirect = request.queryValue(QStringLiteral("redirect_to"));
    const QString challenge = request.queryValue(QStringLiteral("code_challenge"));
    if (redirect.isEmpty() || challenge.isEmpty() ||
        request.queryValue(QStringLiteral("code_challenge_method")) != u"s256" ||
        request.queryValue(QStringLiteral("provider")).isEmpty())
        return msgError(400, QStringLiteral("Bad authorize request"));
    // Noted before the outcome is chosen, so a sign-in that comes back with an error is listed as
    // well.
    m_challenges << challenge;
    QUrl back(redirect);
    QUrlQuery query;
    // The error is not consumed: each later browser sign-in gets it until setAuthorizeError() is
    // given nullopt.
    if (m_authorizeError) {
        query.addQueryItem(QStringLiteral("error"), m_authorizeError->first);
        query.addQueryItem(QStringLiteral("error_description"), m_authorizeError->second);
    } else {
        QString userId = addUser(m_browserUser, mint("pw"));
        const QString code = mint("code");
        m_codes.insert(code, {.userId = std::move(userId), .challenge = challenge});
        query.addQueryItem(QStringLiteral("code"), code);
    }
    // Replaces the whole query of the redirect address, so the client sees just the parameters
    // built above.
    back.setQuery(query);
    return {.status = 302, .body = {}, .contentType = "text/html", .location = back.toEncoded()};
}

HttpReply FakeAuth::logout(const HttpRequest& request) {
    const auto userId = userOfAccessToken(request);
    if (!userId) return msgError(401, QStringLiteral("invalid JWT: unable to parse or verify signature"));
    // The scope affects only this counter; the user's refresh tokens are dropped whatever it says.
    if (request.queryValue(QStringLiteral("scope")) == u"global") ++m_globalLogouts;
    for (auto it = m_refresh.begin(); it != m_refresh.end();) {
        // erase() returns the following entry, so the iterator advances in just one of the two
        // branches and no entry is skipped.
        it = it.value() == *userId ? m_refresh.erase(it) : std::next(it);
    }
    return {.status = 204, .body = {}, .contentType = {}};
}

HttpReply FakeAuth::updateUser(const HttpRequest& request) {
    const auto userId = userOfAccessToken(request);
    if (!userId) return msgError(401, QStringLiteral("invalid JWT: unable to parse or verify signature"));
    const QString email = text(bodyOf(request), "email");
    if (!email.contains(u'@')) return msgError(400, QStringLiteral("Unable to validate email address"));
    // The caller's own current address counts as taken too. Addresses still pending for other
    // users do not.
    if (userByEmail(email))
        return msgError(422, QStringLiteral("A user with this email address has already been registered"));
    // Not null: ids in m_access come from m_users. Only pendingEmail changes, so password sign-in
    // still goes by the old address.
    User* known = userById(*userId);
    known->pendingEmail = email;
    return jsonReply(200, userJson(*known));
}

} // namespace tesra::fake
