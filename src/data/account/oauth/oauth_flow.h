#pragma once

#include "data/account/auth/supabase_auth.h"

#include <QByteArray>
#include <QCoroTask>
#include <QUrl>

#include <chrono>
#include <functional>

namespace tesra {
class TimerSource;
}

namespace tesra::platform {
class AppLog;
class HostChannels;
} // namespace tesra::platform

namespace tesra::account {

// What a browser sign-in needs from outside.
struct OAuthFlowDeps {
    SupabaseAuth& auth;
    TimerSource& timers; // the 180 s wait and each loopback connection's idle limit
    platform::AppLog& log;
    platform::HostChannels& host; // brings the application forward when the browser comes back
    // Opens the address in the user's default browser; false when it could not.
    std::function<QCoro::Task<bool>(QUrl)> openUrl;
    // Told the address when no browser opened it, to offer it for the user to open by hand while the sign-in
    // waits; unset: the sign-in fails with "Could not open the browser." at once.
    std::function<void(const QUrl&)> browserMissing;
};

// Sign-in with an outside identity provider through the default browser: the authorisation-code flow with
// PKCE (S256) of the authentication service, with a one-shot loopback server taking the redirect. Each
// sign-in has its own verifier, server and port; nothing outlives it. The verifier, the code and the
// tokens are never logged; the log ("auth") shows only the port and whether a code or an error came back.
class OAuthFlow {
public:
    static constexpr std::chrono::milliseconds kWait{180'000};

    explicit OAuthFlow(OAuthFlowDeps deps) : m_deps(std::move(deps)) {}

    // The session, or AccountError with "Could not open the browser." (only without `browserMissing`),
    // "Sign-in timed out. Please try again.", the provider's or the service's words or "Sign-in was
    // cancelled."; a port that cannot be bound or a transport failure of the exchange passes through.
    [[nodiscard]] QCoro::Task<SupabaseSession> signInWithProvider(SupabaseProvider provider);

    // The page the browser shows after the callback; it repeats nothing the callback carried.
    [[nodiscard]] static QByteArray closePage(bool success);

private:
    [[nodiscard]] QCoro::Task<SupabaseSession> desktop(SupabaseProvider provider, QString verifier, QString challenge);
    [[nodiscard]] QCoro::Task<SupabaseSession> exchange(QUrl callback, QString verifier);
    void log(const QString& line);

    OAuthFlowDeps m_deps;
};

} // namespace tesra::account
