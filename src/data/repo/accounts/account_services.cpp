/*
 * Builds the account side in two phases and takes the second down through a move-only handle. The
 * constructor makes the authentication client and fills in a refresher and a device id source
 * where the context brings none. attach() then builds the binding and the actions over the engine,
 * and the handle it returns leads back to detach(). Registration, the device list and the token
 * source go through the engine pointer set there; the onboarding service does not need it.
 */
#include "data/repo/accounts/account_services.h"

#include "data/account/actions/account_actions.h"
#include "data/account/auth/auth_session_refresher.h"
#include "data/account/auth/supabase_auth.h"
#include "data/account/binding/account_binding.h"
#include "data/account/devices/device_id.h"
#include "data/account/onboarding/onboarding_service.h"
#include "data/sync/engine/sync_engine.h"

#include <QLoggingCategory>

#include <utility>

namespace tesra::repo {

namespace {
Q_LOGGING_CATEGORY(lcAccounts, "tesra.repo")
} // namespace

AccountServices::Attachment::Attachment(Attachment&& other) noexcept
    : m_services(std::exchange(other.m_services, nullptr)) {}

AccountServices::Attachment& AccountServices::Attachment::operator=(Attachment&& other) noexcept {
    if (this != &other) {
        // The services held so far are detached before the pointer is overwritten, since no other
        // handle would end them.
        end();
        m_services = std::exchange(other.m_services, nullptr);
    }
    return *this;
}

void AccountServices::Attachment::end() {
    // The pointer is cleared before detach() runs, so a second end(), such as the destructor of a
    // moved-from handle, finds null and does nothing.
    if (m_services) std::exchange(m_services, nullptr)->detach();
}

AccountServices::AccountServices(AccountServicesContext context)
    : m_ctx(std::move(context)),
      m_auth(std::make_unique<account::SupabaseAuth>(m_ctx.api, m_ctx.clock, m_ctx.endpoints.auth)) {
    // The context's pointer is redirected to the owned object, so later code reads m_ctx alone,
    // whoever owns the refresher.
    if (!m_ctx.refresher) {
        m_ownRefresher = std::make_unique<account::AuthSessionRefresher>(*m_auth, m_ctx.keys);
        m_ctx.refresher = m_ownRefresher.get();
    }
    if (!m_ctx.deviceIds) {
        m_ownDeviceIds = std::make_unique<account::DeviceId>(m_ctx.keys);
        m_ctx.deviceIds = m_ownDeviceIds.get();
    }
}

AccountServices::~AccountServices() = default;

QCoro::Task<void> AccountServices::ensureDeviceId() {
    if (m_deviceId) co_return;
    const Lifetime::Watch alive = m_lifetime.watch();
    std::optional<QString> id;
    try {
        id = co_await m_ctx.deviceIds->deviceId();
    } catch (const std::exception& e) {
        qCWarning(lcAccounts) << "device id unavailable:" << e.what();
    }
    // The services may be destroyed while the read is suspended; this check stands before the
    // first use of a member after it.
    co_await alive;
    if (id) m_deviceId = std::move(id);
}

AccountServices::Attachment AccountServices::attach(sync::SyncEngine& engine, account::BlobBytes blobBytes) {
    m_engine = &engine;
    m_binding = std::make_unique<account::AccountBinding>(account::AccountBindingDeps{
        .dataDir = m_ctx.dataDir,
        .api = m_ctx.api,
        .engine = engine,
        .keys = m_ctx.keys,
        .clock = m_ctx.clock,
        .host = m_ctx.host,
        .auth = *m_auth,
        .hostedApiBase = m_ctx.endpoints.apiBase,
    });
    m_actions = std::make_unique<account::AccountActions>(account::AccountActionsDeps{
        .api = m_ctx.api,
        .clock = m_ctx.clock,
        .engine = engine,
        .auth = *m_auth,
        .binding = *m_binding,
        .blobBytes = std::move(blobBytes),
    });
    return Attachment(*this);
}

void AccountServices::detach() {
    m_actions.reset();
    m_binding.reset();
    m_engine = nullptr;
}

account::TokenSource AccountServices::currentToken() const {
    // The lambda captures the engine pointer, not the token or this, so a token refreshed later is
    // picked up, and the source must not be called once the engine is gone.
    const sync::SyncEngine* engine = m_engine;
    return [engine]() -> QCoro::Task<std::optional<QString>> { co_return engine->accessToken(); };
}

QCoro::Task<void> AccountServices::registerThisDevice(bool onlyIfMissing) {
    // Calling an empty std::function throws, so an unset hostName gives an empty label instead.
    const QString label = m_ctx.hostName ? m_ctx.hostName() : QString();
    co_await account::ensureDeviceRegistered(m_ctx.api, m_engine->syncUrl(), currentToken(), label, *m_ctx.deviceIds,
                                             m_ctx.appVersion(), onlyIfMissing);
}

std::unique_ptr<account::DeviceDirectory> AccountServices::deviceDirectory() {
    // Both optionals are dereferenced below, so either one being empty has to end here.
    if (!m_engine->syncUrl() || !m_deviceId) return nullptr;
    return std::make_unique<account::DeviceDirectory>(m_ctx.api, *m_engine->syncUrl(), currentToken(), *m_deviceId,
                                                      m_ctx.appVersion());
}

std::unique_ptr<account::OnboardingService>
AccountServices::onboardingService(const std::optional<QString>& base) const {
    return std::make_unique<account::OnboardingService>(
        account::OnboardingServiceDeps{
            .api = m_ctx.api, .network = m_ctx.network, .clock = m_ctx.clock, .timers = m_ctx.timers},
        base.value_or(m_ctx.endpoints.apiBase), m_deviceId.value_or(QString()));
}

} // namespace tesra::repo
