#pragma once

#include "data/account/account_endpoints.h"
#include "data/account/actions/share_upload.h"
#include "data/account/devices/device_directory.h"
#include "data/account/devices/device_id_source.h"
#include "util/coro/lifetime.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::crypto {
class SecureKeyStore;
}

namespace tesra::account {
class AccountActions;
class AccountBinding;
class AuthSessionRefresher;
class BindingHost;
class DeviceId;
class OnboardingService;
class SupabaseAuth;
} // namespace tesra::account

namespace tesra::sync {
class ApiClient;
class SessionRefresher;
class SyncEngine;
} // namespace tesra::sync

namespace tesra::repo {

// What the account side is built from; all of it must outlive the services.
struct AccountServicesContext {
    QString dataDir;
    sync::ApiClient& api;
    QNetworkAccessManager& network;
    const Clock& clock;
    TimerSource& timers;
    crypto::SecureKeyStore& keys;
    account::BindingHost& host;
    account::AccountEndpoints endpoints;
    // Refreshes the engine's tokens; none: through the authentication service of `endpoints`.
    sync::SessionRefresher* refresher = nullptr;
    // None: the install's id in `keys`.
    account::DeviceIdSource* deviceIds = nullptr;
    // The machine's host name: this device's name in the account's device list.
    std::function<QString()> hostName;
    // The application's version once the repository read it.
    std::function<std::optional<QString>()> appVersion;
};

// The desktop's account side: sign-in through the authentication service, the token refresh the sync engine
// uses, this install's device id, the account binding, the account actions, and the clients of the device list
// and the onboarding screens.
//
// It is built in two phases around the sync engine, which holds the refresher and is driven by the binding and
// the actions: first the authentication client, the refresher and the device ids; then, once the engine exists,
// attach() builds the binding and the actions over it. The attachment it answers ends them again. Held right
// after the engine, the attachment goes before the engine, and the engine before these services.
class AccountServices {
public:
    // Ends the binding and the actions when it goes (the actions first: they hold the binding).
    class Attachment {
    public:
        Attachment() = default;
        Attachment(Attachment&& other) noexcept;
        Attachment& operator=(Attachment&& other) noexcept;
        Attachment(const Attachment&) = delete;
        Attachment& operator=(const Attachment&) = delete;
        ~Attachment() { end(); }

    private:
        friend class AccountServices;
        explicit Attachment(AccountServices& services) : m_services(&services) {}
        void end();

        AccountServices* m_services = nullptr;
    };

    explicit AccountServices(AccountServicesContext context);
    ~AccountServices();
    AccountServices(const AccountServices&) = delete;
    AccountServices& operator=(const AccountServices&) = delete;

    [[nodiscard]] const account::AccountEndpoints& endpoints() const { return m_ctx.endpoints; }
    [[nodiscard]] account::SupabaseAuth& auth() const { return *m_auth; }
    // What the sync engine refreshes its tokens with.
    [[nodiscard]] sync::SessionRefresher* refresher() const { return m_ctx.refresher; }
    [[nodiscard]] account::DeviceIdSource& deviceIds() const { return *m_ctx.deviceIds; }
    // This install's id once ensureDeviceId read it.
    [[nodiscard]] const std::optional<QString>& deviceId() const { return m_deviceId; }
    // Reads the id once; a failed read leaves none, and the next call tries again. Never fails.
    QCoro::Task<void> ensureDeviceId();

    // The second phase, over the engine built with refresher(); the answer must go before the engine does.
    // `blobBytes` gives a shared item's blob.
    [[nodiscard]] Attachment attach(sync::SyncEngine& engine, account::BlobBytes blobBytes);
    [[nodiscard]] bool attached() const { return m_binding != nullptr; }
    // Attached only.
    [[nodiscard]] account::AccountBinding& binding() const { return *m_binding; }
    [[nodiscard]] account::AccountActions& actions() const { return *m_actions; }

    // Registers this device in the bound account's device list under the computer's host name (with
    // `onlyIfMissing` only when the list is readable and lacks it); nothing while unbound; never fails.
    QCoro::Task<void> registerThisDevice(bool onlyIfMissing);
    // A client of the bound account's device list over the current token; none while no server is known or
    // before this device's id could be read.
    [[nodiscard]] std::unique_ptr<account::DeviceDirectory> deviceDirectory();
    // The service of the onboarding, add-device and devices screens with this install's id (empty while it
    // could not be read), on `base` (the server this desktop is bound to) or else the hosted account API.
    [[nodiscard]] std::unique_ptr<account::OnboardingService>
    onboardingService(const std::optional<QString>& base = std::nullopt) const;
    // The engine's access token at the time of each request. Attached only.
    [[nodiscard]] account::TokenSource currentToken() const;

private:
    void detach();

    AccountServicesContext m_ctx;
    std::unique_ptr<account::SupabaseAuth> m_auth;
    std::unique_ptr<account::AuthSessionRefresher> m_ownRefresher;
    std::unique_ptr<account::DeviceId> m_ownDeviceIds;
    std::optional<QString> m_deviceId;
    // The second phase.
    sync::SyncEngine* m_engine = nullptr;
    std::unique_ptr<account::AccountBinding> m_binding;
    std::unique_ptr<account::AccountActions> m_actions;
    // Last, so it ends first: a device-id read that settles later resumes nothing here.
    Lifetime m_lifetime;
};

} // namespace tesra::repo
