#pragma once

#include "util/json/json_value.h"

#include <QString>

#include <optional>

namespace tesra::account {

// One signed-in session of the authentication service.
struct SupabaseSession {
    QString accessToken;
    QString refreshToken; // empty when the service gave none
    qint64 expiresAt = 0; // epoch seconds
    QString userId;       // empty when the service gave none
    std::optional<QString> email;

    // A token answer read at `nowMs`. "access_token" is required; without "expires_at" the expiry is now (in
    // whole seconds) plus "expires_in", or plus an hour without that either. A present field of the wrong
    // type throws json::TypeError.
    [[nodiscard]] static SupabaseSession fromJson(const json::Object& body, qint64 nowMs);

    friend bool operator==(const SupabaseSession&, const SupabaseSession&) = default;
};

} // namespace tesra::account
