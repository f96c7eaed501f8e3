// The exchange with the account API: the outbox pushed, item pages pulled under a PullWalk, tombstones applied
// and AI records pulled, in one pass at a time. Nothing here throws to a caller: a failed pass leaves the
// repository offline, and one that had landed a page runs again 2 s later.
#include "data/repo/worker/worker_repo.h"

#include "data/sync/api/api_client.h"
#include "data/sync/api/transport_error.h"
#include "data/sync/jobs/sync_jobs.h"
#include "data/sync/socket/sync_socket.h"
#include "models/ai_merge.h"
#include "models/json_fields.h"
#include "util/time/timer_source.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>

namespace tesra::repo {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kRetryAfterLandedPage{2'000};

// A body that does not parse, or parses to something other than an object, simply lacks the code;
// the callers get false rather than an exception.
bool hasErrorCode(const QString& body, const QString& code) {
    const auto parsed = json::tryParse(body);
    return parsed && parsed->isObject() && parsed->toObject().value(QStringLiteral("error")).stringOr() == code;
}

// A page's envelopes and next cursor; none when the body is not the page it should be.
struct Page {
    QList<json::Object> envelopes;
    std::optional<QString> next;
};

// A next_cursor that is neither a string nor null rejects the whole page. Reading it as "no more
// pages" would end the walk early and let the cursor pass items that were never fetched. A single
// entry that is not an object is only left out.
std::optional<Page> pageOf(const sync::ApiResponse& answer) {
    const auto body = answer.object();
    if (!body) return std::nullopt;
    const json::Value items = body->value(QStringLiteral("items"));
    const json::Value next = body->value(QStringLiteral("next_cursor"));
    if (!items.isArray() || !(next.isString() || next.isNull())) return std::nullopt;
    Page page;
    for (const json::Value& item : items.toArray()) {
        if (item.isObject()) page.envelopes.append(item.toObject());
    }
    if (next.isString()) page.next = next.toString();
    return page;
}

// The tombstones of an answer; none unless it is a 200 with a list of them.
std::optional<QList<json::Object>> tombstonesOf(const std::optional<sync::ApiResponse>& answer) {
    // None and an empty list mean different things to syncOnce: none is a failed fetch and ends
    // the pass offline, an empty list is a good answer with nothing deleted.
    if (!answer || answer->status != 200) return std::nullopt;
    const auto body = answer->object();
    if (!body) return std::nullopt;
    // Held by name: the list is a reference into this value, and a temporary would be gone before the loop.
    const json::Value items = body->value(QStringLiteral("items"));
    if (!items.isArray()) return std::nullopt;
    QList<json::Object> out;
    for (const json::Value& entry : items.toArray()) {
        if (entry.isObject()) out.append(entry.toObject());
    }
    return out;
}

} // namespace

// The map must give each uid's position in the list, so the two change together here. With a, b, c
// at 0, 1, 2, removing b leaves c at 1, and a map still saying 2 would point past the end.
bool WorkerRepo::removeKeyed(QList<json::Object>& list, QHash<QString, qsizetype>& at, const QString& uid) {
    const auto found = at.constFind(uid);
    if (found == at.cend()) return false;
    list.removeAt(*found);
    // Positions after the removed one move down by one.
    at.clear();
    for (qsizetype i = 0; i < list.size(); ++i)
        at.insert(list[i].value(QStringLiteral("uid")).stringOr(), i);
    return true;
}

bool WorkerRepo::forgetEnvelope(const QString& uid) { return removeKeyed(m_envelopes, m_envelopeAt, uid); }

// The cursor it sends sits one below the newest deletion seen, see applyTombstones, so the latest
// tombstones come back on each pass.
sync::ApiRequest WorkerRepo::tombstoneRequest() const {
    return request("GET", QStringLiteral("/tombstones"), 10s,
                   {{QStringLiteral("since"), QString::number(m_tombCursor)}});
}

bool WorkerRepo::isSessionRevokedBody(const QString& body) {
    return hasErrorCode(body, QStringLiteral("session_revoked"));
}

bool WorkerRepo::isEmailUnverifiedBody(const QString& body) {
    return hasErrorCode(body, QStringLiteral("email_unverified"));
}

QCoro::Task<void> WorkerRepo::syncDelta() {
    if (m_closed) co_return;
    co_await m_syncPass.request();
}

// The socket is made once and started again on every pass. Its callbacks hold this, which the
// member's ownership of the socket allows for. The GET request is built only for its headers and
// is not sent, so a connection gets the headers of the moment it asks.
void WorkerRepo::ensureSocket() {
    if (!m_socket) {
        m_socket = std::make_unique<sync::SyncSocket>(
            m_deps.timers, [this] { return std::optional<QString>(m_deps.baseUrl); },
            [this] { return request("GET", QStringLiteral("/"), 0ms).headers; }, [this] { (void)syncDelta(); });
    }
    m_socket->start();
}

// Newest first. The stable sort keeps items created at the same time in their present order, so
// they do not trade places from one publish to the next.
void WorkerRepo::sortItems() {
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const Tesra& a, const Tesra& b) { return a.createdAt > b.createdAt; });
}

// The signal goes last: whoever reacts to it finds the list sorted, the search window refilled and
// the revision already raised.
void WorkerRepo::publish() {
    sortItems();
    m_index->refreshWindow();
    ++m_revision;
    Q_EMIT changed();
}

// Either outbox makes the state pending, but the number covers m_outbox alone: two blobs waiting
// beside an empty m_outbox give pending with 0.
void WorkerRepo::setQueueState() {
    m_syncState = {m_outbox.isEmpty() && m_blobOutbox.isEmpty() ? sync::SyncKind::synced : sync::SyncKind::pending,
                   int(m_outbox.size())};
}

// One pass: key, push, item pages, tombstones, AI records, cache. After each suspension the
// lifetime watch is awaited before any member is touched, since the repository may have ended
// while the coroutine slept. Keep that pair together when adding an await.
QCoro::Task<void> WorkerRepo::syncOnce() {
    if (m_closed) co_return;
    const auto alive = m_lifetime.watch();
    if (!m_firstSyncTraced) trace(QStringLiteral("token ready"));
    ensureSocket();
    if (!m_masterKey) {
        // A co_await is not allowed inside a catch handler, so the handler only sets a flag and
        // the lifetime check follows it.
        bool keyed = true;
        try {
            co_await ensureKey();
        } catch (const std::exception&) {
            keyed = false;
        }
        co_await alive;
        if (!keyed) {
            m_syncState = sync::SyncState::offline();
            co_return;
        }
    }
    co_await flushBlobOutbox();
    co_await alive;
    co_await flushOutbox();
    co_await alive;
    // Taken before the pull and compared at the end, so that a pass which moved no item still
    // saves the cache when the stamp has changed.
    const QString stamp = cacheStamp();
    bool moved = false;
    bool landed = false;
    try {
        // A QCoro task starts at once, so this request runs alongside the item pages and is only
        // awaited after them. Its answer is applied last on purpose: a tombstone can then take out
        // an item that one of the pages has just brought in.
        auto tombstones = fetchTombstones();
        // A walk left by a failed pass is taken up where it stopped, provided it set out from the
        // present cursor; otherwise a new one begins.
        if (!m_walk || m_walk->since() != m_itemCursor) m_walk.emplace(m_itemCursor);
        bool restarted = false;
        while (!m_walk->done()) {
            QElapsedTimer watch;
            watch.start();
            sync::ApiResponse answer;
            bool timedOut = false;
            // The exception is kept and thrown again further down, because the lifetime check must
            // come before m_walk is touched and cannot be awaited in the handler.
            std::exception_ptr failure;
            try {
                answer = co_await m_deps.api.send(request("GET", QStringLiteral("/tesras"), 20s, m_walk->query()));
            } catch (const sync::ApiTransportError& e) {
                timedOut = e.timedOut();
                failure = std::current_exception();
            }
            co_await alive;
            if (failure) {
                // Only a timeout is reported to the walk; other transport failures leave it as it
                // was. Both then go to the outer handler, which sets the state to offline.
                if (timedOut && m_walk) m_walk->pageTimedOut();
                std::rethrow_exception(failure);
            }
            // The repository can be closed or the walk dropped while the request is out. The
            // answer then belongs to nothing, and the pass ends without changing any state.
            if (m_closed || !m_walk) co_return;
            if (answer.status == 400 && m_walk->cursor()) {
                // A cursor the server no longer takes would be refused on every pass: the walk starts over.
                m_walk.emplace(m_itemCursor);
                // One fresh start per pass. The first refused cursor loops back to the opening
                // page; a second one falls through to the branch below and ends the pass offline,
                // so a server that keeps refusing cannot hold the loop.
                if (!std::exchange(restarted, true)) continue;
            }
            if (answer.status != 200) {
                // The walk stays: the next pass asks for the same page again.
                if (answer.status == 401 && isSessionRevokedBody(answer.text())) m_accessRevoked = true;
                m_syncState = sync::SyncState::offline();
                Q_EMIT changed();
                co_return;
            }
            const std::optional<Page> page = pageOf(answer);
            // Caught by the handler at the end of this method. The page has not been marked as
            // landed, so the walk still stands on it.
            if (!page) throw std::runtime_error("the item page is not the expected JSON");
            for (const json::Object& envelope : page->envelopes) {
                // Every envelope with a whole updated_at counts here, even one that
                // absorbEnvelopes then declines or cannot open.
                if (const auto updated = models::wholeNumber(envelope.value(QStringLiteral("updated_at"))))
                    m_walk->raiseMaxUpdatedAt(*updated);
            }
            const bool absorbed = co_await absorbEnvelopes(page->envelopes);
            co_await alive;
            if (m_closed || !m_walk) co_return;
            if (absorbed) {
                moved = true;
                // Published page by page, so a long first sync shows its items as they arrive.
                publish();
                if (!m_firstSyncTraced) trace(QStringLiteral("first page shown"));
            }
            // Marked as landed only once its envelopes are absorbed: if opening them throws, the
            // next pass asks for this page again. The time handed over covers both the request and
            // the absorbing.
            m_walk->pageLanded(page->next, std::chrono::milliseconds(watch.elapsed()));
            landed = true;
        }
        // The item cursor moves only when the whole walk is through, and never backwards. With the
        // walk gone, a failure further down neither repeats the pages nor starts the quick retry.
        m_itemCursor = std::max(m_itemCursor, m_walk->nextSince());
        m_walk.reset();
        const std::optional<QList<json::Object>> deleted = co_await std::move(tombstones);
        co_await alive;
        if (!deleted) {
            m_syncState = sync::SyncState::offline();
            Q_EMIT changed();
            co_return;
        }
        if (applyTombstones(*deleted)) moved = true;
        // Records are merged into items already in the list, hence after the item pages and the
        // deletions.
        const bool analysed = co_await pullAiRecords();
        co_await alive;
        if (analysed) moved = true;
        if (moved) {
            publish();
            // The index is first built once there is something to put in it. One that exists or is
            // already on its way is left alone, as it takes the changes by itself.
            if (!m_index->exists() && !m_index->buildWanted()) m_index->scheduleBuild();
        }
        if (!m_firstSyncTraced) {
            trace(QStringLiteral("first sync done"));
            m_firstSyncTraced = true;
        }
        // Worked out from the outboxes rather than set to synced, as something may have been
        // queued while the pass was running.
        setQueueState();
        Q_EMIT changed();
        if (moved || cacheStamp() != stamp) co_await saveCache();
    } catch (const std::exception&) {
        m_syncState = sync::SyncState::offline();
        Q_EMIT changed();
        if (landed && m_walk) {
            // A link that carried pages is worth another try soon; one that carried none waits for a nudge.
            QCoro::Task<void> retry = [](WorkerRepo* repo, Lifetime::Watch watch) -> QCoro::Task<void> {
                // The repository and the watch are parameters and not captures: parameters are
                // kept in the coroutine's frame, while captures would go with the lambda object
                // long before the sleep is over. The watch is awaited before the repository is
                // used again.
                co_await repo->m_deps.timers.sleep(kRetryAfterLandedPage);
                co_await watch;
                (void)repo->syncDelta();
            }(this, alive);
            (void)retry;
        }
    }
}

// Sends the queued operations in order and stops at the first one left unsettled, so that no later
// operation overtakes it. It goes through a copy, because m_outbox can change during each request;
// what is queued meanwhile waits for the next flush.
QCoro::Task<void> WorkerRepo::flushOutbox() {
    if (!m_masterKey || m_outbox.isEmpty()) co_return;
    const auto alive = m_lifetime.watch();
    bool removed = false;
    const QList<json::Object> queued = m_outbox;
    for (const json::Object& op : queued) {
        const QString uid = op.value(QStringLiteral("uid")).stringOr();
        const bool isDelete = op.value(QStringLiteral("op")).stringOr() == QLatin1String("delete");
        sync::ApiRequest call;
        if (isDelete) {
            const json::Value at = op.value(QStringLiteral("deleted_at"));
            call = request("DELETE", QStringLiteral("/tesra/") + sync::pathSegment(uid), 10s,
                           {{QStringLiteral("deleted_at"), QString::number(at.intOr(0))}});
        } else {
            call = request("PUT", QStringLiteral("/tesra/") + sync::pathSegment(uid), 10s)
                       .withJson(op.value(QStringLiteral("env")));
        }
        sync::ApiResponse answer;
        bool answered = true;
        try {
            answer = co_await m_deps.api.send(std::move(call));
        } catch (const std::exception&) {
            answered = false;
        }
        co_await alive;
        if (!answered) break;
        if (answer.status == 200) m_emailUnverified = false;
        // These answers settle the operation, accepted or refused, and it leaves the queue; a
        // refused one would otherwise block everything behind it. No answer, or another status
        // such as 401 or 500, keeps it queued and ends the flush.
        if (answer.status == 200 || answer.status == 400 || answer.status == 402 || answer.status == 409 ||
            answer.status == 413) {
            // This very operation: a newer one of the same item may have taken its place meanwhile.
            if (const qsizetype at = m_outbox.indexOf(op); at >= 0) m_outbox.removeAt(at);
            removed = true;
            continue;
        }
        // The operation stays queued while the address is unverified. The flag is cleared by the
        // next push that gets a 200.
        if (answer.status == 403 && isEmailUnverifiedBody(answer.text())) m_emailUnverified = true;
        break;
    }
    // The shorter queue is saved at once, so that settled operations are not loaded from the cache
    // and sent again.
    if (removed) {
        setQueueState();
        Q_EMIT changed();
        co_await saveCache();
    }
}

// Turns every failure into none, so a pass that returns early can drop the task without losing an
// exception. No member is touched after the await, which is why there is no lifetime check here.
QCoro::Task<std::optional<QList<json::Object>>> WorkerRepo::fetchTombstones() {
    sync::ApiRequest call = tombstoneRequest();
    std::optional<sync::ApiResponse> answer;
    try {
        answer = co_await m_deps.api.send(std::move(call));
    } catch (const std::exception&) {
    }
    co_return tombstonesOf(answer);
}

bool WorkerRepo::applyTombstones(const QList<json::Object>& tombstones) {
    bool changed = false;
    // Starts one above the cursor so that the subtraction at the end cancels out. From cursor 100,
    // no tombstones give 101 - 1 = 100, and one at 150 gives 149. The next request then still
    // covers 150, in case another deletion with that same time came in after this answer.
    qint64 newest = m_tombCursor + 1;
    for (const json::Object& tombstone : tombstones) {
        const QString uid = tombstone.value(QStringLiteral("uid")).stringOr();
        const auto deletedAt = models::wholeNumber(tombstone.value(QStringLiteral("deleted_at")));
        if (deletedAt) newest = std::max(newest, *deletedAt);
        // A copy changed after the deletion (restored here while the delete was already on its way, say)
        // outlives it, as on the server, where that copy's push brings the item back.
        if (const auto held = m_envelopeAt.constFind(uid); deletedAt && held != m_envelopeAt.cend()) {
            const auto heldAt = models::wholeNumber(m_envelopes[*held].value(QStringLiteral("updated_at")));
            // With a deletion at 150, a copy changed at 200 stays, while one changed at 150 goes.
            // A tombstone without a whole deleted_at never gets to this test, and the deletion
            // applies.
            if (heldAt && *heldAt > *deletedAt) continue;
        }
        m_aiRecords.remove(uid);
        removeKeyed(m_aiEnvelopes, m_aiEnvelopeAt, uid);
        // Nothing held under this uid, as with a tombstone seen before: its AI data is dropped all
        // the same, but it does not count as a change.
        if (!forgetEnvelope(uid)) continue;
        m_items.removeIf([&](const Tesra& item) { return item.uid == uid; });
        m_index->remove(uid);
        // A put still waiting would send the deleted item back to the server. A queued delete is
        // left to run.
        m_outbox.removeIf([&](const json::Object& op) {
            return op.value(QStringLiteral("uid")).stringOr() == uid &&
                   op.value(QStringLiteral("op")).stringOr() == QLatin1String("put");
        });
        changed = true;
    }
    m_tombCursor = std::max(m_tombCursor, newest - 1);
    return changed;
}

// Decides whether an incoming envelope may replace what is held. A delete still in the outbox
// wins, or the pull would bring back an item just removed here. Otherwise the incoming one must be
// newer: held at 200, one at 200 is declined and one at 201 is taken. If either time is missing,
// it is taken.
bool WorkerRepo::wantsEnvelope(const json::Object& envelope) const {
    const QString uid = envelope.value(QStringLiteral("uid")).stringOr();
    const bool deleting = std::any_of(m_outbox.cbegin(), m_outbox.cend(), [&](const json::Object& op) {
        return op.value(QStringLiteral("uid")).stringOr() == uid &&
               op.value(QStringLiteral("op")).stringOr() == QLatin1String("delete");
    });
    if (deleting) return false;
    const auto held = m_envelopeAt.constFind(uid);
    if (held == m_envelopeAt.cend()) return true;
    const auto heldAt = models::wholeNumber(m_envelopes[*held].value(QStringLiteral("updated_at")));
    const auto incomingAt = models::wholeNumber(envelope.value(QStringLiteral("updated_at")));
    return !(heldAt && incomingAt && *heldAt >= *incomingAt);
}

// Opens the wanted envelopes and puts them into m_envelopes and m_items. The list comes by value
// because the coroutine outlives the call's arguments and trims its own copy. True means that at
// least one item went in.
QCoro::Task<bool> WorkerRepo::absorbEnvelopes(QList<json::Object> envelopes) {
    if (!m_masterKey) co_return false;
    const auto alive = m_lifetime.watch();
    envelopes.removeIf([&](const json::Object& envelope) { return !wantsEnvelope(envelope); });
    if (envelopes.isEmpty()) co_return false;
    const QList<std::optional<Tesra>> opened =
        co_await sync::openTesraEnvelopes(*m_masterKey, envelopes, models::Kind::other);
    co_await alive;
    QList<Tesra> collected;
    QHash<QString, qsizetype> listedAt = uidPositions(m_items);
    for (qsizetype i = 0; i < opened.size() && i < envelopes.size(); ++i) {
        // Asked a second time because the item may have been edited or deleted here while the
        // envelopes were being opened. It also settles a uid that comes twice in one page: the
        // second must be newer than the first.
        if (!opened[i] || !wantsEnvelope(envelopes[i])) continue;
        // The incoming item replaces the listed one whole, so the AI record already held for it is
        // merged in again; otherwise its additions would vanish with every update.
        const Tesra item = withAiRecord(*opened[i]);
        if (const auto at = m_envelopeAt.constFind(item.uid); at != m_envelopeAt.cend()) {
            m_envelopes[*at] = envelopes[i];
        } else {
            // The position is read before the append, when the size is still the index of the new
            // entry. The other order would be off by one.
            m_envelopeAt.insert(item.uid, m_envelopes.size());
            m_envelopes.append(envelopes[i]);
        }
        if (const auto at = listedAt.constFind(item.uid); at != listedAt.cend()) {
            m_items[*at] = item;
        } else {
            listedAt.insert(item.uid, m_items.size());
            m_items.append(item);
        }
        collected.append(item);
    }
    co_await m_index->upsertMany(collected);
    co_return !collected.isEmpty();
}

// Walks the AI pages from one fixed since and gathers the newest ai_at on the way. The cursor is
// stored only after the last page, so a broken walk starts from the same point next time. A
// failure here does not turn the pass offline.
QCoro::Task<bool> WorkerRepo::pullAiRecords() {
    if (!m_masterKey) co_return false;
    const auto alive = m_lifetime.watch();
    bool changed = false;
    qint64 newest = m_aiCursor + 1;
    std::optional<QString> cursor;
    while (true) {
        sync::QueryItems query{{QStringLiteral("since"), QString::number(m_aiCursor)},
                               {QStringLiteral("limit"), QStringLiteral("500")}};
        if (cursor) query.append({QStringLiteral("cursor"), *cursor});
        std::optional<Page> page;
        try {
            const sync::ApiResponse answer =
                co_await m_deps.api.send(request("GET", QStringLiteral("/ai"), 10s, query));
            if (answer.status == 200) page = pageOf(answer);
        } catch (const std::exception&) {
        }
        co_await alive;
        // Any failure ends the walk with what changed so far; the cursor then stays.
        if (!page) co_return changed;
        for (const json::Object& envelope : page->envelopes) {
            if (const auto at = models::wholeNumber(envelope.value(QStringLiteral("ai_at"))))
                newest = std::max(newest, *at);
        }
        const bool absorbed = co_await absorbAiEnvelopes(page->envelopes);
        co_await alive;
        if (absorbed) changed = true;
        if (!page->next) break;
        cursor = page->next;
    }
    m_aiCursor = std::max(m_aiCursor, newest - 1);
    co_return changed;
}

QCoro::Task<bool> WorkerRepo::absorbAiEnvelopes(QList<json::Object> envelopes) {
    if (!m_masterKey || envelopes.isEmpty()) co_return false;
    const auto alive = m_lifetime.watch();
    const QHash<QString, json::Object> payloads = co_await sync::openAiEnvelopes(*m_masterKey, envelopes);
    co_await alive;
    QStringList uids;
    for (const json::Object& envelope : envelopes) {
        const QString uid = envelope.value(QStringLiteral("uid")).stringOr();
        const auto payload = payloads.constFind(uid);
        // An envelope with no payload under its uid is passed over, as is one whose record cannot
        // be read below. Neither replaces the record or envelope already held.
        if (payload == payloads.cend()) continue;
        try {
            m_aiRecords.insert(uid, models::AiRecord::fromWire(envelope, *payload));
        } catch (const std::exception&) {
            continue;
        }
        if (const auto at = m_aiEnvelopeAt.constFind(uid); at != m_aiEnvelopeAt.cend()) {
            m_aiEnvelopes[*at] = envelope;
        } else {
            m_aiEnvelopeAt.insert(uid, m_aiEnvelopes.size());
            m_aiEnvelopes.append(envelope);
        }
        // Each uid once, so an item with two records in the page is merged and indexed a single
        // time, with the later record.
        if (!uids.contains(uid)) uids.append(uid);
    }
    QList<Tesra> collected;
    const QHash<QString, qsizetype> listedAt = uidPositions(m_items);
    for (const QString& uid : uids) {
        const auto at = listedAt.constFind(uid);
        // The record may be here before its item. It stays in m_aiRecords, and absorbEnvelopes
        // merges it when the item comes.
        if (at == listedAt.cend()) continue;
        // The pointer holds because nothing in this loop adds to or removes from m_items, and
        // there is no suspension before the loop ends.
        Tesra* listed = &m_items[*at];
        const Tesra merged = withAiRecord(*listed);
        if (merged.tags != listed->tags || merged.title != listed->title || merged.content != listed->content) {
            *listed = merged;
            collected.append(merged);
        } else if (!m_aiRecords.value(uid).attText.value_or(QString()).isEmpty()) {
            // Unchanged, but its attachment text is for the search to find.
            collected.append(*listed);
        }
    }
    co_await m_index->upsertMany(collected);
    co_return !collected.isEmpty();
}

// Leaves the stored record and the item as they are and returns the merged form, or the item
// itself when there is no record or the merge brings nothing new.
models::Tesra WorkerRepo::withAiRecord(const Tesra& item) const {
    const auto record = m_aiRecords.constFind(item.uid);
    if (record == m_aiRecords.cend()) return item;
    const models::AiMerge merged = models::mergeAiRecord(item, *record, {});
    if (merged.tags.size() == item.tags.size() && merged.title == item.title && merged.content == item.content)
        return item;
    return item.copyWith({.content = merged.content, .tags = merged.tags, .title = merged.title});
}

} // namespace tesra::repo
