#include "data/sync/pull/item_walk.h"

#include "data/sync/api/api_client.h"
#include "data/sync/api/transport_error.h"
#include "data/sync/engine/account_view.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_health.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/engine/sync_link.h"
#include "data/sync/pull/page_fetch.h"
#include "data/sync/pull/page_refusal.h"
#include "data/sync/pull/pull_pass.h"
#include "data/sync/pull/pull_reach.h"
#include "models/json_fields.h"
#include "platform/log/app_log.h"
#include "util/time/clock.h"

#include <algorithm>
#include <stdexcept>

namespace tesra::sync {

using namespace std::chrono_literals;

ItemWalk::ItemWalk(PartContext context, PullReach& reach, std::function<void()> flushSoon)
    : m_ctx(context), m_reach(reach), m_absorber(std::move(context), std::move(flushSoon)) {}

std::optional<qint64> ItemWalk::pausedSince() const {
    if (!m_walk || !m_walk->paused()) return std::nullopt;
    return m_walk->since();
}

QCoro::Task<WalkEnd> ItemWalk::walk(PullPass& pass, qint64 since) {
    AccountItems& accountItems = m_ctx.view.items;
    // A walk of the whole account from its first page tells exactly what the account holds.
    const bool fresh = !m_walk || m_walk->since() != since;
    if (fresh) {
        m_walk.emplace(since);
        m_began.reset();
    }
    if (fresh && since == 0) accountItems.beginWholeWalk();
    m_walk->resume();
    pass.wholeWalk = since == 0;
    const auto alive = m_ctx.alive;
    // The next page is asked for, and opened, while this one is written, as the walk would ask for it once this
    // one landed quickly; if it then asks for another (this page was slow), that one is asked for instead.
    std::optional<PageFetch> ahead;
    PageRefusals refusals;
    // The items of the walk's phase so far: a page holding none but these brings nothing new.
    QSet<QString> phaseUids;
    bool phase = m_walk->promotedPhase();
    while (!m_walk->done()) {
        const QueryItems query = m_walk->query();
        if (!ahead || ahead->query != query) ahead = ask(query);
        PageFetch fetch = std::move(*ahead);
        ahead.reset();
        FetchedPage fetched;
        try {
            fetched = co_await fetch.fetched;
        } catch (const ApiTransportError& e) {
            if (!alive.expired() && e.timedOut() && m_walk) m_walk->pageTimedOut();
            if (!alive.expired()) accountItems.abandonWholeWalk();
            throw;
        }
        if (alive.expired()) co_return WalkEnd::stopped;
        if (!m_walk || !m_ctx.link.bound()) {
            accountItems.abandonWholeWalk();
            co_return WalkEnd::stopped;
        }
        const ApiResponse& answer = fetched.answer;
        if (answer.status != 200) {
            m_ctx.log.appendSyncLog(
                QStringLiteral("pull /tesras -> %1 %2").arg(answer.status).arg(answer.textForLog()));
            switch (refusals.judge(answer, m_walk->cursor().has_value())) {
            case PageRefusal::signOut:
                m_ctx.health.sessionRevoked();
                break;
            case PageRefusal::refreshToken: {
                const bool again = co_await m_ctx.health.refreshAfterRefusal(fetch.token, false);
                if (alive.expired()) co_return WalkEnd::stopped;
                if (!m_walk) {
                    accountItems.abandonWholeWalk();
                    co_return WalkEnd::stopped;
                }
                if (again) continue;
                break;
            }
            case PageRefusal::startOver:
                m_walk.emplace(since);
                m_began.reset();
                if (since == 0) accountItems.beginWholeWalk();
                phaseUids.clear();
                phase = m_walk->promotedPhase();
                continue;
            case PageRefusal::dropCursor:
                m_walk.emplace(since);
                break;
            case PageRefusal::fail:
                break;
            }
            accountItems.abandonWholeWalk();
            co_return WalkEnd::refused;
        }
        // Its first page tells when the walk began, on the server's clock.
        const std::optional<qint64> answeredAt = answer.serverTimeSecs();
        if (answeredAt) m_reach.heardServerAt(*answeredAt);
        if (!m_began) m_began = answeredAt.value_or(0);
        OpenedPage& page = fetched.page;
        if (!page.valid) {
            accountItems.abandonWholeWalk();
            throw std::runtime_error("pull /tesras: the page is not the expected JSON");
        }
        if (m_walk->promotedPhase() != phase) {
            phase = m_walk->promotedPhase();
            phaseUids.clear();
        }
        const bool broughtNews = notePage(page, pass, phaseUids);
        pass.received += int(page.envelopes.size());
        PullWalk after = *m_walk;
        after.pageLanded(page.next, fetch.took(m_ctx.clock), broughtNews);
        if (!after.done() && !after.paused()) ahead = ask(after.query());
        const bool wrote = co_await m_absorber.absorb(std::move(page.items), std::move(page.texts), pass);
        if (alive.expired()) co_return WalkEnd::stopped;
        if (wrote) {
            pass.changed = true;
            m_ctx.host.syncChanged(true);
        }
        if (alive.expired()) co_return WalkEnd::stopped;
        if (!m_walk || !m_ctx.link.bound()) {
            accountItems.abandonWholeWalk();
            co_return WalkEnd::stopped;
        }
        m_walk->pageLanded(page.next, fetch.took(m_ctx.clock), broughtNews);
        if (m_walk->paused()) {
            // A server that cuts its pages before it drops the rows it does not list (deleted ones) sends runs of
            // empty pages, each with a new cursor, and one at fault sends them without end. The walk goes on from
            // the last of them at a later pass, paced, while this one fetches the rest.
            m_ctx.log.appendSyncLog(
                QStringLiteral("pull /tesras: %1 pages in a row brought nothing new; the walk goes on later")
                    .arg(PullWalk::kMaxIdlePages + 1));
            pass.walkPaused = true;
            co_return WalkEnd::stopped;
        }
    }
    finish(pass, since);
    co_return WalkEnd::ended;
}

PageFetch ItemWalk::ask(const QueryItems& query) {
    return askForPage(m_ctx.api, m_ctx.clock, m_ctx.link.request("GET", QStringLiteral("/tesras"), 30s, query), query,
                      *m_ctx.link.masterKey(), m_ctx.link.accessToken());
}

bool ItemWalk::notePage(const OpenedPage& page, PullPass& pass, QSet<QString>& phaseUids) {
    // Only items that opened move the cursor, and never past what this clock can vouch for: one envelope
    // stamped by a clock far ahead (or one that is not ours at all) would otherwise move it past every item
    // the other devices write until their clocks get there.
    const qint64 ceiling = m_reach.ceiling();
    bool broughtNews = false;
    for (qsizetype i = 0; i < page.envelopes.size(); ++i) {
        const json::Value uid = page.envelopes[i].value(QStringLiteral("uid"));
        if (uid.isString()) {
            const QString id = uid.toString();
            // Whether it opens or not, the account holds it.
            m_ctx.view.items.seen(id);
            if (const auto answered = m_ctx.view.echoes.takePush(id)) pass.ownAnswered << *answered;
            if (!phaseUids.contains(id)) {
                phaseUids.insert(id);
                broughtNews = true;
            }
        }
        if (i >= page.items.size() || !page.items[i]) continue;
        if (const auto updated = models::wholeNumber(page.envelopes[i].value(QStringLiteral("updated_at"))))
            m_walk->raiseMaxUpdatedAt(std::min(*updated, ceiling));
    }
    return broughtNews;
}

void ItemWalk::finish(PullPass& pass, qint64 since) {
    SyncCursors& cursors = m_ctx.files.cursors();
    cursors.item = std::min(std::max(cursors.item, m_walk->nextSince()), m_reach.ceiling());
    m_walk.reset();
    pass.listedAt[int(ListKind::items)] = m_began.value_or(0);
    if (since != 0) return;
    m_ctx.view.items.endWholeWalk();
    // What did not come back in a walk of everything never will.
    m_ctx.view.echoes.clear();
}

} // namespace tesra::sync
