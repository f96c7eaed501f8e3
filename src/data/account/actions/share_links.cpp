/*
 * Ties share links to the sync engine. The item becomes a payload, the engine gets a chance to
 * refresh its session, and postShareLink seals and posts the payload through a callback that
 * builds the request from the engine's URL and headers.
 */
#include "data/account/actions/account_actions.h"

#include "data/account/actions/share_upload.h"
#include "data/sync/engine/sync_engine.h"

namespace tesra::account {

bool AccountActions::canShare() const { return m_deps.engine.accessToken() && m_deps.engine.syncUrl(); }

QCoro::Task<ShareLink> AccountActions::createShare(models::Tesra item, bool oneView, qint64 lifetimeSecs) {
    sync::SyncEngine& engine = m_deps.engine;
    if (!canShare()) throw ShareException(QStringLiteral("Sign in to create share links."));
    const json::Object payload = co_await sharePayloadOf(std::move(item), m_deps.blobBytes);
    // Comes after the payload, whose bytes may first have to be downloaded, so the session is
    // checked close to the post.
    co_await engine.maybeRefresh();
    co_return co_await postShareLink(
        m_deps.api, m_deps.clock, payload, oneView, lifetimeSecs,
        [&engine, lifetimeSecs, oneView](const QString& shareId, const QByteArray& sealed) {
            // Runs once per attempt, so a retry gets a URL with its new id and the engine's
            // headers of that moment.
            sync::ApiRequest out{
                .method = "POST",
                .url = sync::withQuery(sync::joinUrl(engine.syncUrl().value_or(QString()), QStringLiteral("/share")),
                                       shareQuery(shareId, lifetimeSecs, oneView)),
                .headers = engine.requestHeaders()};
            return std::move(out).withBytes(sealed);
        });
}

} // namespace tesra::account
