// The account side of the desktop repository: the account services are built in two phases around the sync
// engine; the repository answers what the binding needs of it through its hosts.
#include "data/repo/local_desk_repo.h"

#include "data/account/actions/account_actions.h"

namespace tesra::repo {

void LocalDeskRepo::createAccounts() {
    m_accounts = std::make_unique<AccountServices>(AccountServicesContext{
        .dataDir = m_deps.dataDir,
        .api = *m_api,
        .network = *m_deps.network,
        .clock = *m_deps.clock,
        .timers = *m_deps.timers,
        .keys = *m_deps.keyStore,
        .host = m_hosts,
        .endpoints = m_deps.endpoints.value_or(account::AccountEndpoints::fromEnvironment()),
        .refresher = m_deps.refresher,
        .deviceIds = m_deps.deviceIds,
        .hostName = m_deps.hostName,
        .appVersion = [this] { return m_appVersion; },
    });
}

bool LocalDeskRepo::canShare() const { return m_accounts->actions().canShare(); }

QCoro::Task<account::ShareLink> LocalDeskRepo::createShare(Tesra item, bool oneView, qint64 lifetimeSecs) {
    account::ShareLink link = co_await m_accounts->actions().createShare(whole(std::move(item)), oneView, lifetimeSecs);
    co_return link;
}

} // namespace tesra::repo
