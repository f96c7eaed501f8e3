#include "data/account/auth/supabase_session.h"

#include <cmath>

namespace tesra::account {

namespace {

constexpr qint64 kDefaultLifetimeSecs = 3'600;

// A present, non-null member; null counts as absent, as the service writes it for fields it has no value for.
const json::Value* member(const json::Object& object, const QString& key) {
    const json::Value* found = object.find(key);
    return found && !found->isNull() ? found : nullptr;
}

// A number made whole, towards zero; anything else is the field's type error.
qint64 wholeNumber(const json::Value& value) { return qint64(std::trunc(value.toDouble())); }

} // namespace

SupabaseSession SupabaseSession::fromJson(const json::Object& body, qint64 nowMs) {
    SupabaseSession session;
    const json::Value* access = member(body, QStringLiteral("access_token"));
    if (!access) throw json::TypeError("the answer holds no access token");
    session.accessToken = access->toString();
    if (const json::Value* refresh = member(body, QStringLiteral("refresh_token")))
        session.refreshToken = refresh->toString();
    if (const json::Value* at = member(body, QStringLiteral("expires_at"))) {
        session.expiresAt = wholeNumber(*at);
    } else {
        const json::Value* in = member(body, QStringLiteral("expires_in"));
        session.expiresAt = nowMs / 1000 + (in ? wholeNumber(*in) : kDefaultLifetimeSecs);
    }
    if (const json::Value* user = member(body, QStringLiteral("user"))) {
        const json::Object& fields = user->toObject();
        if (const json::Value* id = member(fields, QStringLiteral("id"))) session.userId = id->toString();
        if (const json::Value* email = member(fields, QStringLiteral("email"))) session.email = email->toString();
    }
    return session;
}

} // namespace tesra::account
