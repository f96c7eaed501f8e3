// The account side of the desktop repository: the binding and the account actions are collaborators of
// their own (data/account); the repository builds them and answers what they need of it.
#include "data/repo/local_desk_repo.h"

#include "data/account/actions/account_actions.h"
#include "data/account/binding/account_binding.h"
#include "data/account/devices/device_directory.h"
#include "data/account/onboarding/onboarding_service.h"
#include "data/sync/engine/sync_engine.h"

namespace tesra::repo {

void LocalDeskRepo::createAccounts() {
    m_binding = std::make_unique<account::AccountBinding>(account::AccountBindingDeps{
        .dataDir = m_deps.dataDir,
        .api = *m_api,
        .engine = *m_sync,
        .keys = *m_deps.keyStore,
        .clock = *m_deps.clock,
        .host = m_hosts,
        .auth = *m_auth,
        .hostedApiBase = m_endpoints.apiBase,
    });
    m_actions = std::make_unique<account::AccountActions>(account::AccountActionsDeps{
        .api = *m_api,
        .engine = *m_sync,
        .auth = *m_auth,
        .binding = *m_binding,
        .blobBytes = [this](Tesra item) { return blobBytes(std::move(item)); },
    });
}

QCoro::Task<void> LocalDeskRepo::tryAutoConnect() { co_await m_binding->restore(); }

void LocalDeskRepo::disconnectSync() { m_binding->disconnect(); }

bool LocalDeskRepo::canShare() const { return m_actions->canShare(); }

QCoro::Task<ShareLink> LocalDeskRepo::createShare(Tesra item, bool oneView, qint64 lifetimeSecs) {
    ShareLink link = co_await m_actions->createShare(std::move(item), oneView, lifetimeSecs);
    co_return link;
}

account::TokenSource LocalDeskRepo::currentToken() const {
    const sync::SyncEngine* engine = m_sync.get();
    return [engine]() -> QCoro::Task<std::optional<QString>> { co_return engine->accessToken(); };
}

QCoro::Task<void> LocalDeskRepo::registerThisDevice(bool onlyIfMissing) {
    const QString label = m_deps.hostName ? m_deps.hostName() : QString();
    co_await account::ensureDeviceRegistered(*m_api, m_sync->syncUrl(), currentToken(), label, *m_deps.deviceIds,
                                             m_appVersion, onlyIfMissing);
}

std::unique_ptr<account::DeviceDirectory> LocalDeskRepo::deviceDirectory() {
    if (!m_sync->syncUrl() || !m_deviceId) return nullptr;
    return std::make_unique<account::DeviceDirectory>(*m_api, *m_sync->syncUrl(), currentToken(), *m_deviceId,
                                                      m_appVersion);
}

std::unique_ptr<account::OnboardingService> LocalDeskRepo::onboardingService(const std::optional<QString>& base) const {
    return std::make_unique<account::OnboardingService>(
        account::OnboardingServiceDeps{
            .api = *m_api, .network = *m_deps.network, .clock = *m_deps.clock, .timers = *m_deps.timers},
        base.value_or(m_endpoints.apiBase), m_deviceId.value_or(QString()));
}

} // namespace tesra::repo
