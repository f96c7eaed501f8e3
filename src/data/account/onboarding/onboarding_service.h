#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/auth/supabase_session.h"
#include "data/account/devices/device_directory.h"
#include "data/sync/api/api_response.h"

#include <QCoroTask>
#include <QString>

#include <memory>

class QNetworkAccessManager;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::sync {
class ApiClient;
}

namespace tesra::account {

class HttpRelay;

// What the onboarding service is built from; all of it must outlive the service and the clients it makes.
struct OnboardingServiceDeps {
    sync::ApiClient& api;
    QNetworkAccessManager& network; // the relays make HTTP clients of their own over it
    const Clock& clock;
    TimerSource& timers;
};

// Serves the screens that run before or beside a binding: whether a signed-in account has a vault, whether a
// master key received by pairing opens this account's vault, and the relay and device-list clients with the
// right credentials. The screens make one per use, on the account API base they give (the hosted one for a
// hosted account); every client it makes uses that same base, so a token never goes to another server.
// Its requests carry the bearer token and the device id and have no deadline of their own.
class OnboardingService {
public:
    OnboardingService(OnboardingServiceDeps deps, QString baseUrl, QString deviceId);

    // True when the account has key parameters, false for 404; any other status throws AccountError
    // "Could not check your account (<status>)."; a transport failure passes through.
    [[nodiscard]] QCoro::Task<bool> hasVault(SupabaseSession session);
    // Completes when the key belongs to the account: its fingerprint matches the key parameters' "mk_fp", or,
    // without a fingerprint, the account's first item opens with it, or the account has neither to compare
    // against. PairedKeyMismatch when it does not belong; AccountError "Could not check your account (N)."
    // when the account could not be read (a key is never accepted unchecked because a request failed).
    [[nodiscard]] QCoro::Task<void> verifyPairedMk(SupabaseSession session, crypto::SecretBytes masterKey);

    [[nodiscard]] std::shared_ptr<HttpRelay> relayWith(TokenSource tokens) const;
    // A relay whose token is always the session's access token.
    [[nodiscard]] std::shared_ptr<HttpRelay> relayForSession(const SupabaseSession& session) const;

    [[nodiscard]] const QString& baseUrl() const { return m_baseUrl; }

private:
    [[nodiscard]] QCoro::Task<sync::ApiResponse> get(QString path, QString token);

    OnboardingServiceDeps m_deps;
    QString m_baseUrl;
    QString m_deviceId;
};

} // namespace tesra::account
