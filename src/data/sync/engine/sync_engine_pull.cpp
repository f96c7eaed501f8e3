// The pull: item pages under a PullWalk, then tombstones, AI records and the account summary, with the
// cursors saved once all of it has landed. Pages are opened off the event loop, the next one while this one is
// written, and written by a worker on a connection of its own, each in one transaction, so a first pull of many
// thousands of items never holds the loop for long.
#include "data/sync/engine/sync_engine.h"

#include "data/blobs/blob_folder.h"
#include "data/blobs/blob_key.h"
#include "data/blobs/blob_rows.h"
#include "data/sqlite/transaction.h"
#include "data/store/sync_records.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/api/transport_error.h"
#include "data/sync/engine/pulled_writer.h"
#include "data/sync/engine/slice_sizer.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/jobs/sync_jobs.h"
#include "data/sync/socket/sync_socket.h"
#include "models/json_fields.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <limits>

namespace tesra::sync {

using namespace std::chrono_literals;

namespace {

// How long the event loop may be held before a sliced write lets it run.
constexpr std::chrono::milliseconds kSliceBudget = SliceSizer::kBudget;

// A page as the worker left it: the envelopes, one entry per envelope (the item, or none where it did not
// open), the index texts of the items that opened, by uid, and the next cursor.
struct OpenedPage {
    bool valid = false;
    QList<json::Object> envelopes;
    QList<std::optional<models::Tesra>> items;
    QHash<QString, store::IndexText> texts;
    std::optional<QString> next;
};

// Decodes and opens one page, and derives the index texts of its items, off the event loop: each takes longer
// than a frame for 500 envelopes.
struct OpenPageJob {
    ApiResponse answer;
    crypto::SecretBytes key;
    OpenedPage operator()() const {
        OpenedPage page;
        const auto body = answer.object();
        if (!body) return page;
        const json::Value items = body->value(QStringLiteral("items"));
        const json::Value next = body->value(QStringLiteral("next_cursor"));
        if (!items.isArray() || !(next.isString() || next.isNull())) return page;
        for (const json::Value& item : items.toArray()) {
            if (item.isObject()) page.envelopes.append(item.toObject());
        }
        if (next.isString()) page.next = next.toString();
        page.items = openTesraEnvelopesNow(key, page.envelopes, models::Kind::string);
        QList<models::Tesra> opened;
        for (const std::optional<models::Tesra>& item : std::as_const(page.items)) {
            if (item) opened.append(*item);
        }
        try {
            for (store::IndexText& text : store::deriveIndexText(opened))
                page.texts.insert(text.uid, std::move(text));
        } catch (const std::exception&) {
            // The store derives what is missing itself.
        }
        page.valid = true;
        return page;
    }
};

// A page's answer, and the page opened when the answer is one (status 200).
struct FetchedPage {
    ApiResponse answer;
    OpenedPage page;
};

// Asks for a page and opens its answer. Holds nothing of the engine's: a page asked for ahead may still be on
// its way when the walk it was for has ended.
QCoro::Task<FetchedPage> fetchPage(ApiClient& api, ApiRequest pageRequest, crypto::SecretBytes key) {
    FetchedPage fetched;
    fetched.answer = co_await api.send(std::move(pageRequest));
    if (fetched.answer.status != 200) co_return fetched;
    OpenPageJob job{fetched.answer, std::move(key)};
    fetched.page = co_await offThread(std::move(job));
    co_return fetched;
}

// A page asked for: the walk's query it answers, when (on the engine's clock), the token it carried, and its
// answer to come.
struct PageFetch {
    QueryItems query;
    qint64 sentAtMs = 0;
    std::optional<QString> token;
    QCoro::Task<FetchedPage> fetched;

    [[nodiscard]] std::chrono::milliseconds took(const Clock& clock) const {
        return std::chrono::milliseconds(clock.nowMs() - sentAtMs);
    }
};

PageFetch askForPage(ApiClient& api, const Clock& clock, ApiRequest pageRequest, const QueryItems& query,
                     const crypto::SecretBytes& key, std::optional<QString> token) {
    return PageFetch{.query = query,
                     .sentAtMs = clock.nowMs(),
                     .token = std::move(token),
                     .fetched = fetchPage(api, std::move(pageRequest), key)};
}

// Lets the event loop run once the current slice has used its budget.
class Slicer {
public:
    Slicer() { m_watch.start(); }
    [[nodiscard]] bool spent() const { return m_watch.elapsed() >= kSliceBudget.count(); }
    QCoro::Task<void> yield(std::chrono::milliseconds pause = 0ms) {
        co_await QCoro::sleepFor(pause);
        m_watch.restart();
    }

private:
    QElapsedTimer m_watch;
};

} // namespace

void SyncEngine::pullFailed() {
    if (!m_pullFailingSinceMs) {
        m_pullFailingSinceMs = m_ctx.clock.nowMs();
        m_pullGraceTimer = m_ctx.timers.singleShot(kOfflineGrace, [this] { notify(); });
    }
    reportOffline();
}

bool SyncEngine::fullWalkDue() const { return m_ctx.clock.nowSecs() - m_cursors.lastFullWalkAt >= kFullWalkEverySecs; }

qint64 SyncEngine::cursorCeiling() const { return m_ctx.clock.nowSecs() + kClockSkewSecs; }

qint64 SyncEngine::reach(qint64 cursor) const {
    // A cursor saved past the ceiling (by an earlier version, or before this clock was set back) counts as the
    // ceiling.
    return std::min(cursor, cursorCeiling()) - kPullOverlapSecs;
}

qint64 SyncEngine::overlapped(qint64 cursor, bool fullWalk) const {
    return fullWalk ? 0 : std::max<qint64>(0, reach(cursor) - m_lag.secs(m_ctx.clock.nowSecs()));
}

QCoro::Task<void> SyncEngine::pullRemote() {
    if (m_pulling || !maySend() || !store()) co_return;
    const bool first = m_cursors.lastPullAt == 0;
    m_pulling = true;
    if (first) notify();
    const auto alive = lifetime();
    const bool nudged = std::exchange(m_nudged, false);
    std::optional<qint64> counted = std::exchange(m_counted, std::nullopt);
    const bool ownAiRecords = std::exchange(m_aiPushed, false);
    const bool fullWalk = fullWalkDue();
    // Slices of a page land between turns of the loop, and pages come seconds apart on a slow network: a cut of
    // the log in such a pause would make the next slice wait for it.
    const store::WalCheckpointer::Hold uncut = store()->holdLogCuts();
    PullPass pass;
    bool lookAgain = false;
    try {
        qint64 since =
            std::min(overlapped(m_cursors.item, fullWalk), m_rewalkFrom.value_or(std::numeric_limits<qint64>::max()));
        // A walk that reached further back and paused over pages that brought nothing goes on first: one started over
        // would meet those pages again, and never get past them.
        if (m_walk && m_walk->paused() && m_walk->since() < since) since = m_walk->since();
        // Until a walk of the whole account tells what it holds, the store's bookkeeping does.
        if (since > 0 && !m_accountItems.known()) m_accountItems.seed(store()->uidsOnAccount());
        // Each step is awaited on its own line: GCC 12 mishandles co_await inside a condition.
        bool walked = co_await walkItems(pass, since);
        if (alive.expired()) co_return;
        bool wholeAccount = since == 0;
        if (walked && m_rewalkFrom && since <= *m_rewalkFrom) m_rewalkFrom.reset();
        // A walk paused over pages that brought nothing keeps its place for the next pass; the deletions, the AI
        // records and the account summary come all the same.
        if (walked || pass.walkPaused) {
            bool deleted = co_await pullTombstones(overlapped(m_cursors.tombstone, fullWalk), pass);
            if (alive.expired()) co_return;
            // A nudge says the account changed. When the pass brought nothing from elsewhere and none of this
            // device's own changes back, what changed lies further back than the walks reach: an item that reached
            // the server long after its time (changed offline, pushed later), or one stamped by a clock further
            // behind than any seen yet. And when the account counted items no walk brought, they are looked for
            // however busy the other devices keep the walks. Own pushes stamped before the walk started (old items
            // queued again) could not show in it: their nudges are taken for theirs.
            const bool unexplained = nudged && !pass.news && !ownAiRecords && !m_echoes.takePushesBefore(since);
            if (counted && m_accountItems.missing(*counted) <= 0) counted.reset();
            if (walked && !wholeAccount && (unexplained || counted)) {
                walked = co_await walkFurther(pass, counted, wholeAccount);
                if (alive.expired()) co_return;
            }
            if (walked || pass.walkPaused) {
                const bool analysed = co_await pullAiRecords(fullWalk);
                if (alive.expired()) co_return;
                pass.changed = pass.changed || deleted || analysed;
                if (store::TesraDb* db = store(); db && applyPendingAiRecords(*db)) pass.changed = true;
                m_pullFailingSinceMs.reset();
                m_pullGraceTimer.reset();
                reportOnline();
                const qint64 now = m_ctx.clock.nowSecs();
                m_cursors.lastPullAt = now;
                if (fullWalk && walked) m_cursors.lastFullWalkAt = now;
                const std::optional<qint64> accountCount = co_await fetchAccount();
                if (alive.expired()) co_return;
                // Set against a walk that did not end, the count tells nothing.
                if (accountCount && walked)
                    lookAgain = checkCount(*accountCount, wholeAccount && counted, wholeAccount, pass.foundBehind);
                co_await saveCursors();
                if (alive.expired()) co_return;
                notify(pass.changed);
                m_ctx.host.prefetchPhotos();
            }
        }
        // Looked for again by the next pass that comes (a poll, a retry or a nudge).
        if (!walked && counted && !m_counted) m_counted = counted;
    } catch (const std::exception&) {
        if (alive.expired()) co_return;
        if (counted && !m_counted) m_counted = counted;
        pullFailed();
    }
    if (alive.expired()) co_return;
    pacePausedWalk(pass.walkPaused);
    // Keys learned from envelopes go to the file with the pass, so a restart still knows the server has them.
    if (m_uploaded.dirty()) {
        co_await saveUploaded();
        if (alive.expired()) co_return;
    }
    // The pass's writes end before it does: the next pass finds the store as this one left it.
    try {
        co_await finishPulledWrites();
    } catch (const std::exception& e) {
        if (alive.expired()) co_return;
        log(QStringLiteral("pull: the pulled writes did not end cleanly: ") + QString::fromUtf8(e.what()));
    }
    if (alive.expired()) co_return;
    if (pass.unopened > 0)
        log(QStringLiteral("pull: %1 of %2 items could not be opened").arg(pass.unopened).arg(pass.received));
    if (pass.unsafeKeys > 0)
        log(QStringLiteral("pull: %1 items with an unusable blob key were skipped").arg(pass.unsafeKeys));
    m_pulling = false;
    if (first) notify();
    // A nudge that came while this pass ran may be for something it did not see. When the pass brought something
    // from elsewhere, the nudge may as well have been for that: the next pass finding nothing then says nothing of
    // items older than the walks reach (the account's count still tells of those).
    if (pass.news) m_newsEndedAtMs = m_ctx.clock.nowMs();
    if (std::exchange(m_pullAgain, false)) {
        m_nudged = !pass.news;
        startPull();
    } else if (lookAgain) {
        startPull();
    }
}

QCoro::Task<bool> SyncEngine::walkFurther(PullPass& pass, std::optional<qint64> counted, bool& wholeAccount) {
    const auto alive = lifetime();
    const qint64 further = std::max<qint64>(0, reach(m_cursors.item) - ClockLag::kMaxSecs);
    const int writtenBefore = pass.written;
    bool walked = co_await walkItems(pass, further);
    if (alive.expired() || !walked) co_return false;
    if (further > 0) {
        const qint64 tombstonesFurther =
            std::max<qint64>(0, std::min(reach(m_cursors.tombstone), reach(m_cursors.item)) - ClockLag::kMaxSecs);
        const bool deleted = co_await pullTombstones(tombstonesFurther, pass);
        if (alive.expired()) co_return false;
        pass.changed = pass.changed || deleted;
    }
    wholeAccount = further == 0;
    if (wholeAccount) co_return true;
    const qint64 now = m_ctx.clock.nowSecs();
    bool whole = false;
    if (counted && m_accountItems.missing(*counted) > 0) {
        // Still missing: older than two hours, or stamped by a clock further behind than that. Until the walk of the
        // whole account is due, the passes do not look for them again.
        const qint64 wait = m_lastCountedWalkAt + countedWalkGap() - now;
        if (wait <= 0) {
            whole = true;
        } else {
            m_countedLookAt = now + wait;
            m_deferredCount = counted;
            // Due at the second the walk is, not a whole second after the moment this pass looked.
            const qint64 dueMs = (m_lastCountedWalkAt + countedWalkGap()) * 1'000 - m_ctx.clock.nowMs();
            m_countedTimer = m_ctx.timers.singleShot(std::chrono::milliseconds(std::max<qint64>(0, dueMs)), [this] {
                if (!m_counted) m_counted = std::exchange(m_deferredCount, std::nullopt);
                // A pass running now took its count before the walk was due: the one after it looks, not the poll's.
                if (m_pulling)
                    m_pullAgain = true;
                else
                    startPull();
            });
        }
    } else if (!counted && pass.written == writtenBefore && now - m_lastDeepWalkAt >= kDeepWalkGapSecs) {
        whole = true;
    }
    if (!whole) co_return true;
    m_lastDeepWalkAt = now;
    m_lastCountedWalkAt = now;
    walked = co_await walkItems(pass, 0);
    if (alive.expired() || !walked) co_return false;
    const bool deleted = co_await pullTombstones(0, pass);
    if (alive.expired()) co_return false;
    pass.changed = pass.changed || deleted;
    wholeAccount = true;
    co_return true;
}

bool SyncEngine::checkCount(qint64 accountCount, bool looked, bool whole, bool found) {
    m_accountItems.counted(accountCount, looked);
    if (whole) {
        // What the walk found explains the count; a count it left beyond what it listed, and nothing found, is the
        // account's own, and the next walk the count asks for waits longer.
        const int last = int(std::size(kCountedWalkBackoffSecs)) - 1;
        m_countedWalkStep = found || m_accountItems.excused() == 0 ? 0 : std::min(m_countedWalkStep + 1, last);
        return false;
    }
    // Counted a moment after the walk ended: an item another device pushed in between counts as missing too. The
    // next pass, at once, looks for what is missing only when its own walk did not bring it either.
    if (m_accountItems.missing(accountCount) <= 0 || m_counted || m_ctx.clock.nowSecs() < m_countedLookAt) return false;
    m_counted = accountCount;
    return true;
}

qint64 SyncEngine::countedWalkGap() const {
    return kCountedWalkBackoffSecs[std::clamp<qsizetype>(m_countedWalkStep, 0, std::size(kCountedWalkBackoffSecs) - 1)];
}

void SyncEngine::pacePausedWalk(bool paused) {
    if (!paused) {
        if (m_walk && m_walk->paused()) return; // a pass that did not reach it
        m_pausedTimer.reset();
        m_pausedPace = kRetryDelay;
        return;
    }
    m_pausedTimer = m_ctx.timers.singleShot(m_pausedPace, [this] { startPull(); });
    m_pausedPace = std::min(m_pausedPace * 2, kRetryCap);
}

void SyncEngine::onNudge() {
    // The socket heard this nudge kPokeDelay ago.
    const qint64 heardAfterNewsMs = m_ctx.clock.nowMs() - SyncSocket::kPokeDelay.count() - m_newsEndedAtMs.value_or(0);
    if (!m_newsEndedAtMs || heardAfterNewsMs > kNudgeLatency.count()) m_nudged = true;
    m_newsEndedAtMs.reset();
    if (m_pulling)
        m_pullAgain = true;
    else
        startPull();
}

QCoro::Task<bool> SyncEngine::walkItems(PullPass& pass, qint64 since) {
    // A walk of the whole account from its first page tells exactly what the account holds.
    const bool fresh = !m_walk || m_walk->since() != since;
    if (fresh) m_walk.emplace(since);
    if (fresh && since == 0) m_accountItems.beginWholeWalk();
    m_walk->resume();
    pass.wholeWalk = since == 0;
    const auto alive = lifetime();
    // The next page is asked for, and opened, while this one is written, as the walk would ask for it once this
    // one landed quickly; if it then asks for another (this page was slow), that one is asked for instead.
    std::optional<PageFetch> ahead;
    // Each answered once a pass: a second refusal of the kind ends the pass.
    bool refreshed = false;
    bool restarted = false;
    // The items of the walk's phase so far: a page holding none but these brings nothing new.
    QSet<QString> phaseUids;
    bool phase = m_walk->promotedPhase();
    while (!m_walk->done()) {
        const QueryItems query = m_walk->query();
        if (!ahead || ahead->query != query)
            ahead = askForPage(m_ctx.api, m_ctx.clock, request("GET", QStringLiteral("/tesras"), 30s, query), query,
                               *m_masterKey, m_accessToken);
        PageFetch fetch = std::move(*ahead);
        ahead.reset();
        FetchedPage fetched;
        try {
            fetched = co_await fetch.fetched;
        } catch (const ApiTransportError& e) {
            if (!alive.expired() && e.timedOut() && m_walk) m_walk->pageTimedOut();
            if (!alive.expired()) m_accountItems.abandonWholeWalk();
            throw;
        }
        if (alive.expired()) co_return false;
        if (!m_walk || !active()) {
            m_accountItems.abandonWholeWalk();
            co_return false;
        }
        const ApiResponse& answer = fetched.answer;
        if (answer.status != 200) {
            log(QStringLiteral("pull /tesras -> %1 %2").arg(answer.status).arg(answer.textForLog()));
            const bool revoked = answer.status == 401 && answer.hasErrorCode(QStringLiteral("session_revoked"));
            if (revoked) {
                m_refreshToken.reset();
                setSignedOut(true);
            } else if (answer.status == 401 && !refreshed) {
                refreshed = true;
                const bool again = co_await refreshAfterRefusal(fetch.token);
                if (alive.expired()) co_return false;
                if (!m_walk) {
                    m_accountItems.abandonWholeWalk();
                    co_return false;
                }
                if (again) continue;
            } else if (answer.status == 400 && m_walk->cursor()) {
                // A cursor the server no longer takes (it expired, or the server was replaced) would be asked
                // for again on every pass: the walk starts over from its "since" instead.
                m_walk.emplace(since);
                if (!restarted) {
                    restarted = true;
                    if (since == 0) m_accountItems.beginWholeWalk();
                    phaseUids.clear();
                    phase = m_walk->promotedPhase();
                    continue;
                }
            }
            m_accountItems.abandonWholeWalk();
            pullFailed();
            co_return false;
        }
        OpenedPage& page = fetched.page;
        if (!page.valid) {
            m_accountItems.abandonWholeWalk();
            throw std::runtime_error("pull /tesras: the page is not the expected JSON");
        }
        // Only items that opened move the cursor, and never past what this clock can vouch for: one envelope
        // stamped by a clock far ahead (or one that is not ours at all) would otherwise move it past every item
        // the other devices write until their clocks get there.
        const qint64 ceiling = cursorCeiling();
        if (m_walk->promotedPhase() != phase) {
            phase = m_walk->promotedPhase();
            phaseUids.clear();
        }
        bool broughtNews = false;
        for (qsizetype i = 0; i < page.envelopes.size(); ++i) {
            const json::Value uid = page.envelopes[i].value(QStringLiteral("uid"));
            if (uid.isString()) {
                const QString id = uid.toString();
                // Whether it opens or not, the account holds it.
                m_accountItems.seen(id);
                if (m_echoes.takePush(id)) pass.news = true;
                if (!phaseUids.contains(id)) {
                    phaseUids.insert(id);
                    broughtNews = true;
                }
            }
            if (i >= page.items.size() || !page.items[i]) continue;
            if (const auto updated = models::wholeNumber(page.envelopes[i].value(QStringLiteral("updated_at"))))
                m_walk->raiseMaxUpdatedAt(std::min(*updated, ceiling));
        }
        pass.received += int(page.envelopes.size());
        PullWalk after = *m_walk;
        after.pageLanded(page.next, fetch.took(m_ctx.clock), broughtNews);
        if (!after.done() && !after.paused()) {
            const QueryItems next = after.query();
            ahead = askForPage(m_ctx.api, m_ctx.clock, request("GET", QStringLiteral("/tesras"), 30s, next), next,
                               *m_masterKey, m_accessToken);
        }
        const bool wrote = co_await absorbPage(std::move(page.items), std::move(page.texts), pass);
        if (alive.expired()) co_return false;
        if (wrote) {
            pass.changed = true;
            notify(true);
        }
        if (alive.expired()) co_return false;
        if (!m_walk || !active()) {
            m_accountItems.abandonWholeWalk();
            co_return false;
        }
        m_walk->pageLanded(page.next, fetch.took(m_ctx.clock), broughtNews);
        if (m_walk->paused()) {
            // A server that cuts its pages before it drops the rows it does not list (deleted ones) sends runs of
            // empty pages, each with a new cursor, and one at fault sends them without end. The walk goes on from
            // the last of them at a later pass, paced, while this one fetches the rest.
            log(QStringLiteral("pull /tesras: %1 pages in a row brought nothing new; the walk goes on later")
                    .arg(PullWalk::kMaxIdlePages + 1));
            pass.walkPaused = true;
            co_return false;
        }
    }
    m_cursors.item = std::min(std::max(m_cursors.item, m_walk->nextSince()), cursorCeiling());
    m_walk.reset();
    if (since == 0) {
        m_accountItems.endWholeWalk();
        // What did not come back in a walk of everything never will.
        m_echoes.clear();
        // The newest change it found that the walks from the cursors had missed tells how far behind its clock is,
        // however far (items pushed late are older).
        if (pass.farBehindSecs) {
            const qint64 reached = reach(m_cursors.item);
            m_lag.observe(reached - *pass.farBehindSecs, reached, m_ctx.clock.nowSecs(), ClockLag::kMaxFarSecs);
        }
    }
    co_return true;
}

QCoro::Task<bool> SyncEngine::absorbPage(QList<std::optional<models::Tesra>> items,
                                         QHash<QString, store::IndexText> texts, PullPass& pass) {
    QList<models::Tesra> pulled;
    pulled.reserve(items.size());
    for (std::optional<models::Tesra>& item : items) {
        if (!item) {
            ++pass.unopened;
            continue;
        }
        if (item->blobKey) {
            // The key becomes a file name here: one that could name another place is refused with its item.
            if (!blobs::isSafeBlobKey(*item->blobKey)) {
                ++pass.unsafeKeys;
                continue;
            }
            m_uploaded.add(*item->blobKey);
        }
        pulled.append(std::move(*item));
    }
    if (pulled.isEmpty()) co_return false;
    store::TesraDb* db = store();
    if (!db || !m_masterKey) co_return false;
    const auto alive = lifetime();
    // The event loop runs on while the page is written; the walk goes on once it landed, so pages land in order.
    const PulledWriter::Applied applied =
        co_await crypto::awaitBackground(pulledWriter(*db).write(std::move(pulled), std::move(texts)));
    if (alive.expired()) co_return false;
    // Each change from elsewhere tells how far behind this device's walks its clock stamped it.
    const qint64 now = m_ctx.clock.nowSecs();
    const qint64 reached = reach(m_cursors.item);
    const qint64 from = overlapped(m_cursors.item, false);
    for (const qint64 stamp : applied.writtenAt) {
        m_lag.observe(stamp, reached, now);
        if (!pass.wholeWalk || stamp >= from) continue;
        pass.foundBehind = true;
        const qint64 behind = reached - stamp;
        if (behind > ClockLag::kMaxSecs) pass.farBehindSecs = std::min(pass.farBehindSecs.value_or(behind), behind);
    }
    pass.written += int(applied.writtenAt.size());
    if (applied.wrote) pass.news = true;
    if (!applied.answered.isEmpty()) startFlush();
    co_return applied.wrote;
}

PulledWriter& SyncEngine::pulledWriter(store::TesraDb& db) {
    if (!m_pulledWriter || !m_pulledWriter->writesTo(db)) m_pulledWriter = std::make_unique<PulledWriter>(db);
    return *m_pulledWriter;
}

QCoro::Task<void> SyncEngine::finishPulledWrites() {
    if (!m_pulledWriter) co_return;
    (void)co_await crypto::awaitBackground(m_pulledWriter->finish());
}

QCoro::Task<bool> SyncEngine::pullTombstones(qint64 since, PullPass& pass) {
    const auto alive = lifetime();
    ApiRequest list =
        request("GET", QStringLiteral("/tombstones"), 30s, {{QStringLiteral("since"), QString::number(since)}});
    const ApiResponse answer = co_await m_ctx.api.send(std::move(list));
    if (alive.expired() || answer.status != 200) co_return false;
    const auto body = answer.object();
    const json::Value entries = body ? body->value(QStringLiteral("items")) : json::Value();
    if (!entries.isArray()) throw std::runtime_error("pull /tombstones: the answer is not the expected JSON");
    bool changed = false;
    qint64 largest = m_cursors.tombstone;
    Slicer slicer;
    for (const json::Value& entry : entries.toArray()) {
        const json::Value uid = entry.value(QStringLiteral("uid"));
        const auto deletedAt = models::wholeNumber(entry.value(QStringLiteral("deleted_at")));
        if (!uid.isString() || !deletedAt) continue;
        store::TesraDb* db = store();
        if (!db) co_return changed;
        const QString id = uid.toString();
        largest = std::max(largest, std::min(*deletedAt, cursorCeiling()));
        m_accountItems.removed(id);
        if (m_echoes.takeDelete(id)) pass.news = true;
        const auto local = db->getByUid(id);
        // A copy changed here after the deletion (restored while its delete was already on the way, say) outlives
        // the tombstone, as on the account, where that copy's queued push brings the item back: newest wins, a tie
        // goes to the delete.
        if (local && local->updatedAt > *deletedAt) continue;
        if (local || db->syncStateFor(id) != store::SyncStateCode::clean) pass.news = true;
        sql::Transaction forgotten(db->connection());
        db->clearOpsForUid(id);
        db->clearRejection(id, store::kOpPush);
        db->clearRejection(id, store::kOpDelete);
        forgotten.commit();
        if (local) {
            db->deleteItem(id);
            if (local->blobKey && !blobs::blobKeyInUse(*db, *local->blobKey)) m_ctx.blobs.deleteFiles(local->blobKey);
            m_ctx.host.syncDeletedItem(id);
        }
        changed = true;
        if (slicer.spent()) {
            co_await slicer.yield();
            if (alive.expired()) co_return changed;
        }
    }
    if (m_cursors.tombstone < largest - 1) m_cursors.tombstone = largest - 1;
    co_return changed;
}

} // namespace tesra::sync
