// The four account actions. Share links are in share_links.cpp.
#include "data/account/actions/account_actions.h"

#include "crypto/tesra_crypto.h"
#include "data/account/account_error.h"
#include "data/account/auth/supabase_auth.h"
#include "data/account/binding/account_binding.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_engine.h"

namespace tesra::account {

// Wraps the existing master key again instead of making a new one, so what is encrypted under that
// key stays readable. Both checks come before the wrapping, so a refused call sends nothing.
QCoro::Task<void> AccountActions::changePassphrase(QString newPassphrase) {
    sync::SyncEngine& engine = m_deps.engine;
    if (!engine.masterKey() || !engine.syncUrl()) throw AccountError(QStringLiteral("Connect first."));
    if (m_deps.binding.selfHosted())
        throw AccountError(QStringLiteral("The passphrase of a self-hosted server can't be changed from this app."));
    // The passphrase goes only into the wrapping; the request carries the JSON object that comes
    // out of it.
    json::Object rewrapped = co_await crypto::TesraCrypto::_wrapMk(*engine.masterKey(), std::move(newPassphrase));
    sync::ApiRequest out{.method = "PUT",
                         .url = sync::joinUrl(*engine.syncUrl(), QStringLiteral("/keyparams?replace=1")),
                         .headers = engine.requestHeaders()};
    out = std::move(out).withJson(rewrapped);
    const sync::ApiResponse answer = co_await m_deps.api.send(std::move(out));
    if (answer.status != 200)
        throw AccountError(QStringLiteral("Could not change the passphrase (%1).").arg(answer.status));
}

QCoro::Task<void> AccountActions::changeEmail(QString newEmail) {
    sync::SyncEngine& engine = m_deps.engine;
    // Comes before the checks and the copy of the token, so that both see the session as the
    // refresh leaves it.
    co_await engine.maybeRefresh();
    if (!engine.isRefreshable() || !engine.accessToken())
        throw AccountError(QStringLiteral("Changing your email needs a Tesra account session."));
    // Copied so that the call owns its token while it is suspended, whatever happens to the
    // engine's own meanwhile.
    QString token = *engine.accessToken();
    co_await m_deps.auth.changeEmail(std::move(token), std::move(newEmail));
}

// The engine's refresh token is dropped last: if the service refuses the sign-out, the exception
// skips that step and the engine keeps its token.
QCoro::Task<void> AccountActions::signOutEverywhere() {
    sync::SyncEngine& engine = m_deps.engine;
    if (!engine.isRefreshable() || !engine.accessToken())
        throw AccountError(QStringLiteral("Signing out everywhere needs a Tesra account session."));
    QString token = *engine.accessToken();
    co_await m_deps.auth.signOutGlobal(std::move(token));
    engine.dropRefreshToken();
}

QCoro::Task<void> AccountActions::deleteAccount() {
    sync::SyncEngine& engine = m_deps.engine;
    if (!engine.syncUrl()) throw AccountError(QStringLiteral("Connect first."));
    // The request headers are built after this refresh, so they come from the refreshed session.
    // If the refresh throws, no delete request is sent.
    co_await engine.refreshAccess();
    sync::ApiRequest out{.method = "DELETE",
                         .url = sync::joinUrl(*engine.syncUrl(), QStringLiteral("/account")),
                         .headers = engine.requestHeaders()};
    const sync::ApiResponse answer = co_await m_deps.api.send(std::move(out));
    // A deletion may be answered with a body (200) or without one (204); other statuses are
    // failures, 202 among them.
    if (answer.status != 200 && answer.status != 204)
        throw AccountError(QStringLiteral("Could not delete your account (%1).").arg(answer.status));
}

} // namespace tesra::account
