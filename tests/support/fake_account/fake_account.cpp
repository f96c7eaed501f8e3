/*
 * Answers HTTP requests the way an account server would, from state held in memory and a clock
 * passed in. handle() checks the bearer token except on the open routes, notes which device is
 * asking and passes the request to route(), which picks a handler by path, depth and method.
 * Items, tombstones and AI records are each kept twice, in a map by uid and in a set ordered by
 * (time, uid) that paging walks, so a change to one must be made to the other. Pushes and
 * deletions settle conflicts by timestamp, while putItem(), deleteItem() and putAiRecord() change
 * the state directly, with no such check. Cursors carry an epoch, so pages handed out in an
 * earlier one cannot be continued.
 */
#include "support/fake_account/fake_account.h"

#include "util/time/clock.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>
#include <utility>

namespace tesra::fake {

namespace {

using Answer = FakeAccount::Answer;

HttpReply jsonReply(int status, const json::Value& value) { return {.status = status, .body = json::writeUtf8(value)}; }

// The body is a single "error" field that holds the code, as in {"error":"not_found"}. The two
// refusals in enroll() that carry a "message" field are built without this helper.
HttpReply errorReply(int status, const QString& code) {
    return jsonReply(status, json::Object{{QStringLiteral("error"), code}});
}

// `changed` stays false unless the caller sets it. In these routes it is set for item pushes that
// were applied, item deletions that were not refused, and AI record pushes; blob, device and key
// parameter routes leave it false even when they store something.
Answer answer(HttpReply reply, bool changed = false) { return {.reply = std::move(reply), .changed = changed}; }

Answer ok() { return answer(jsonReply(200, json::Object{{QStringLiteral("ok"), true}})); }

// The content type is emptied because a 204 has no body to describe.
Answer noContent() { return answer(HttpReply{.status = 204, .contentType = {}}); }

// A push or delete the account carried out, and one it answered without change because it holds a newer state
// of the item.
Answer applied() {
    return answer(jsonReply(200, json::Object{{QStringLiteral("ok"), true}, {QStringLiteral("applied"), true}}), true);
}
// Still a 200 with "ok": true, so a client has to read "applied" to learn that its edit or
// deletion lost to the stored state.
Answer kept() {
    return answer(jsonReply(200, json::Object{{QStringLiteral("ok"), true}, {QStringLiteral("applied"), false}}));
}

// Gives nullopt both for text that is not JSON and for valid JSON of another kind, such as an
// array, so callers need one test for either.
std::optional<json::Object> bodyObject(const HttpRequest& request) {
    const auto value = json::tryParse(request.body);
    if (!value || !value->isObject()) return std::nullopt;
    return value->toObject();
}

// A parameter that is absent, not a number or too large for 64 bits gives the fallback rather than
// an error: "limit=abc" pages as if no limit had been sent.
qint64 queryInt(const HttpRequest& request, const QString& name, qint64 fallback) {
    bool ok = false;
    const qint64 value = request.queryValue(name).toLongLong(&ok);
    return ok ? value : fallback;
}

// A cursor names the last entry a page held, and the epoch it was handed out in: one of an earlier epoch (the
// server was replaced since) is refused.
QString encodeCursor(int epoch, qint64 time, const QString& uid) {
    // Epoch 3, time 1700 and uid "abc" give the text "3/1700:abc", which is then encoded. The URL
    // alphabet without padding keeps '+', '/' and '=' out of a value that travels in a query
    // string.
    return QString::fromLatin1((QByteArray::number(epoch) + '/' + QByteArray::number(time) + ':' + uid.toUtf8())
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Undoes encodeCursor(), and gives nullopt for text of another shape or from another epoch, which
// the page routes answer with "bad_cursor".
std::optional<std::pair<qint64, QString>> decodeCursor(int epoch, const QString& cursor) {
    const QByteArray raw = QByteArray::fromBase64(cursor.toLatin1(), QByteArray::Base64UrlEncoding);
    // The first slash and the first colon are the separators, since the epoch and the time are
    // plain numbers. A uid may therefore contain either character: what follows the first colon is
    // taken whole.
    const qsizetype slash = raw.indexOf('/');
    const qsizetype colon = raw.indexOf(':');
    // Both numbers must have at least one character: "/1700:abc" fails on the slash at 0, and
    // "3/:abc" fails because the colon at 2 directly follows the slash at 1.
    if (slash <= 0 || colon <= slash + 1) return std::nullopt;
    bool ok = false;
    // toInt() gives 0 for text that is no number, which would match epoch 0, so `ok` is tested as
    // well. The call comes first in the condition because it is what sets `ok`.
    if (raw.left(slash).toInt(&ok) != epoch || !ok) return std::nullopt;
    const qint64 time = raw.mid(slash + 1, colon - slash - 1).toLongLong(&ok);
    if (!ok) return std::nullopt;
    return std::pair{time, QString::fromUtf8(raw.mid(colon + 1))};
}

// {"items": [...], "next_cursor": ...} from already-serialised entries.
QByteArray pageBody(const QList<QByteArray>& entries, const std::optional<QString>& next) {
    QByteArray body = "{\"items\":[";
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (i > 0) body += ',';
        body += entries[i];
    }
    body += "],\"next_cursor\":";
    // The cursor goes through the JSON writer to be quoted and escaped. A null cursor tells the
    // client that the walk is over.
    body += next ? json::writeUtf8(json::Value(*next)) : QByteArray("null");
    return body + '}';
}

// Asks for a string, not for content: an empty string passes.
bool hasText(const json::Object& object, const QString& key) { return object.value(key).isString(); }

// Reads the number both as an integer and as a double and wants them equal, so 1.5 fails: no
// integer equals it. Handlers check with this before they rely on a timestamp.
bool hasInt(const json::Object& object, const QString& key) {
    const json::Value value = object.value(key);
    return value.isNumber() && value.intOr(-1) == value.doubleOr(-2);
}

} // namespace

FakeAccount::FakeAccount(const Clock& clock) : m_clock(clock) {}

// Accepting a token again without an expiry lifts the one it had, so it no longer runs out. A
// token that was revoked stays refused, because authorize() looks at m_revoked first.
void FakeAccount::acceptToken(const QString& token, std::optional<qint64> expiresAt) {
    m_tokens.insert(token);
    if (expiresAt)
        m_tokenExpiry.insert(token, *expiresAt);
    else
        m_tokenExpiry.remove(token);
}

// The token moves from one set to the other, so that authorize() can tell a session that was ended
// from a token it never knew.
void FakeAccount::revokeToken(const QString& token) {
    m_tokens.remove(token);
    m_revoked.insert(token);
}

// Gives the refusal to send, or nullopt when the request may go on. The revoked set is tested
// first: revokeToken() also takes the token out of m_tokens, so the next test would otherwise
// answer "unauthorized" in place of "session_revoked".
std::optional<HttpReply> FakeAccount::authorize(const HttpRequest& request) {
    const QString token = request.bearer();
    if (m_revoked.contains(token)) return errorReply(401, QStringLiteral("session_revoked"));
    if (token.isEmpty() || !m_tokens.contains(token)) return errorReply(401, QStringLiteral("unauthorized"));
    // The expiry second itself is already too late: a token that expires at 1000 works at 999 and
    // is refused at 1000. A token with no entry here does not expire.
    if (const auto expiry = m_tokenExpiry.constFind(token);
        expiry != m_tokenExpiry.constEnd() && m_clock.nowSecs() >= *expiry)
        return errorReply(401, QStringLiteral("token_expired"));
    return std::nullopt;
}

// A device id that is not registered changes nothing; a request does not register its device by
// passing through here.
void FakeAccount::touchDevice(const HttpRequest& request) {
    const QString id = QString::fromUtf8(request.header("x-tesra-device"));
    for (Device& device : m_devices) {
        if (device.deviceId == id) device.lastSeenAt = m_clock.nowSecs();
    }
}

FakeAccount::Answer FakeAccount::handle(const HttpRequest& request, const QStringList& path, const QString& root) {
    const QString first = path.value(0);
    // These routes serve clients that have no accepted token yet. enroll() reads the bearer token
    // itself and is where it becomes accepted.
    const bool open = (first == u"health") || (first == u"pair") || (first == u"enroll");
    if (!open) {
        if (auto refused = authorize(request)) return answer(*refused);
        // Done after the token check, so a refused request does not count as a sign of life from
        // the device.
        touchDevice(request);
    }
    // Held for the length of the request, so that putItem() and deleteItem() can record in
    // m_changes which device caused a change. It is cleared afterwards, so a direct call outside a
    // request records no device.
    m_requestDevice = QString::fromUtf8(request.header("x-tesra-device"));
    Answer answered = route(request, path, root);
    m_requestDevice.clear();
    return answered;
}

// Matches on the first path part, the depth and the method. A known path with an unsupported
// method falls through to the same 404 as an unknown path.
FakeAccount::Answer FakeAccount::route(const HttpRequest& request, const QStringList& path, const QString& root) {
    const QByteArray& method = request.method;
    const QString first = path.value(0);
    const qsizetype depth = path.size();
    if (first == u"health" && depth == 1) return ok();
    if (first == u"tesras" && depth == 1 && method == "GET") return itemPage(request);
    if (first == u"tesra" && depth == 2 && method == "PUT") return pushItem(request, path[1]);
    if (first == u"tesra" && depth == 2 && method == "DELETE") return deleteItemRoute(request, path[1]);
    if (first == u"tombstones" && depth == 1 && method == "GET") return tombstonePage(request);
    if (first == u"ai" && depth == 1 && method == "GET") return aiPage(request);
    if (first == u"ai" && depth == 2 && path[1] == u"claim" && method == "POST") return aiClaim(request);
    if (first == u"ai" && depth == 2 && path[1] == u"release" && method == "POST") return aiRelease(request);
    // The method sets this apart from the two POST routes above: a PUT to ai/claim is a push of a
    // record whose uid is "claim".
    if (first == u"ai" && depth == 2 && method == "PUT") return pushAi(request, path[1]);
    if (first == u"blob") return blobRoute(request, path);
    if (first == u"account" && depth == 1 && method == "GET") return accountSummary();
    if (first == u"account" && depth == 1 && method == "DELETE") {
        wipe();
        return noContent();
    }
    if (first == u"account" && depth >= 2 && path[1] == u"devices") return devicesRoute(request, path);
    if (first == u"keyparams" && depth == 1) return keyParamsRoute(request);
    if (first == u"enroll" && depth == 1 && method == "POST") return enroll(request);
    if (first == u"pair") return pairRoute(request, path);
    if (first == u"share" && depth == 1 && method == "POST") return share(request, root);
    return answer(errorReply(404, QStringLiteral("not_found")));
}

// Empties the stored data together with the order sets that belong to it, and turns the accepted
// tokens into revoked ones. The DELETE that caused it still gets its 204, as its token was checked
// beforehand; the next request with that token is told "session_revoked".
void FakeAccount::wipe() {
    m_items.clear();
    m_itemOrder.clear();
    m_tombstones.clear();
    m_tombstoneOrder.clear();
    m_purgedDeletions = 0;
    m_ai.clear();
    m_aiOrder.clear();
    m_claims.clear();
    m_blobs.clear();
    m_uploads.clear();
    m_keyParams.reset();
    m_devices.clear();
    m_shares.clear();
    // The exchange empties m_tokens and hands the old set to the loop, so each token leaves the
    // accepted set as it joins the revoked one.
    for (const QString& token : std::exchange(m_tokens, {}))
        m_revoked.insert(token);
}

// ---- Items ----

void FakeAccount::putItem(const json::Object& envelope) {
    const QString uid = envelope.value(QStringLiteral("uid")).stringOr();
    // The old version has to go first, because its entry in m_itemOrder is keyed by the old time.
    // If an item went from 100 to 200 without this, the set would hold both (100, uid) and (200,
    // uid) and a walk would list the item twice.
    eraseItem(uid);
    // The JSON is written once here and pages send these bytes unchanged. The other fields are
    // copies of what paging and accountSummary() need, so that neither has to parse the item
    // again.
    StoredItem stored{.json = json::writeUtf8(envelope),
                      .updatedAt = envelope.value(QStringLiteral("updated_at")).intOr(0),
                      .promoted = envelope.value(QStringLiteral("promoted")).boolOr(false),
                      .byteSize = envelope.value(QStringLiteral("byte_size")).intOr(0)};
    m_itemOrder.insert({stored.updatedAt, uid});
    m_changes.append({.uid = uid, .stamp = stored.updatedAt, .atMs = m_clock.nowMs(), .device = m_requestDevice});
    m_items[uid] = std::move(stored);
}

void FakeAccount::eraseItem(const QString& uid) {
    const auto it = m_items.find(uid);
    if (it == m_items.end()) return;
    // The key of the order entry is built from the stored time, so this must run before the item
    // itself is erased.
    m_itemOrder.erase({it->second.updatedAt, uid});
    m_items.erase(it);
}

// Removes the item whatever its time; deleteItemRoute() is what protects a later edit. The
// tombstone's time moves forward only: with one at 200, a deletion at 150 still erases the item
// but leaves the tombstone as it is and adds no change entry.
void FakeAccount::deleteItem(const QString& uid, qint64 deletedAt) {
    eraseItem(uid);
    const auto old = m_tombstones.find(uid);
    if (old != m_tombstones.end()) {
        if (old->second >= deletedAt) return;
        // The set is keyed by time, so the entry for the old time is taken out before the new one
        // goes in; otherwise the uid would appear under both times.
        m_tombstoneOrder.erase({old->second, uid});
    }
    m_tombstones[uid] = deletedAt;
    m_tombstoneOrder.insert({deletedAt, uid});
    m_changes.append(
        {.uid = uid, .deleted = true, .stamp = deletedAt, .atMs = m_clock.nowMs(), .device = m_requestDevice});
}

std::optional<json::Object> FakeAccount::item(const QString& uid) const {
    const auto it = m_items.find(uid);
    if (it == m_items.end()) return std::nullopt;
    return json::parse(it->second.json).toObject();
}

QStringList FakeAccount::itemUids() const {
    QStringList uids;
    for (const auto& [uid, stored] : m_items)
        uids << uid;
    return uids;
}

QMap<QString, qint64> FakeAccount::tombstones() const {
    QMap<QString, qint64> out;
    for (const auto& [uid, at] : m_tombstones)
        out.insert(uid, at);
    return out;
}

FakeAccount::Answer FakeAccount::itemPage(const HttpRequest& request) {
    const qint64 since = queryInt(request, QStringLiteral("since"), 0);
    // At least 1, so a full page has a last entry to make the cursor from, and at most 500
    // whatever the client asks for.
    const qint64 limit = std::clamp<qint64>(queryInt(request, QStringLiteral("limit"), 100), 1, 500);
    const bool promotedOnly = request.queryValue(QStringLiteral("promoted")) == u"1";
    // Keyset paging, newest first by (updated_at, uid): an item that changes during a walk moves ahead of
    // the cursor and comes with the next walk, and no unchanged item is skipped or sent twice.
    auto it = m_itemOrder.end();
    if (request.hasQuery(QStringLiteral("cursor"))) {
        const auto cursor = decodeCursor(m_cursorEpoch, request.queryValue(QStringLiteral("cursor")));
        if (!cursor) return answer(errorReply(400, QStringLiteral("bad_cursor")));
        // lower_bound() gives the cursor's own entry, or the next newer one if that entry is gone.
        // The loop steps back before it reads, so the page starts with the first entry older than
        // the cursor in either case.
        it = m_itemOrder.lower_bound(*cursor);
    }
    // Comes after the cursor has been checked, which scannedPage() relies on when it decodes the
    // cursor again without a test.
    if (m_listing.pagesOverDeletedRows) return scannedPage(request, since, limit, promotedOnly);
    QList<QByteArray> entries;
    std::optional<QString> next;
    std::pair<qint64, QString> last;
    while (it != m_itemOrder.begin()) {
        --it;
        // The walk goes from newest to oldest, so the first entry that is too old ends it.
        if (before(it->first, since)) break;
        const StoredItem& stored = m_items.at(it->second);
        if (promotedOnly && !stored.promoted) continue;
        // Tested once a further match has been found, so a cursor is handed out only when there is
        // more to send. With three matching items and a limit of 2, the third one triggers it and
        // the cursor names the second; with exactly two there is no cursor.
        if (entries.size() == limit) {
            next = encodeCursor(m_cursorEpoch, last.first, last.second);
            break;
        }
        entries << stored.json;
        last = *it;
    }
    return answer({.status = 200, .body = pageBody(entries, next)});
}

// Pages as a server does that reads deleted rows too and drops them afterwards: the limit counts
// rows read, not entries sent. With a limit of 2 and two tombstones newer than the one live item,
// the first page has no items but does have a cursor, and the second has the item. A client must
// go by the cursor, not by the number of items.
FakeAccount::Answer FakeAccount::scannedPage(const HttpRequest& request, qint64 since, qint64 limit,
                                             bool promotedOnly) {
    // The rows, live and deleted, newest first by (time, uid), from the cursor on.
    auto live = m_itemOrder.end();
    auto dead = m_tombstoneOrder.end();
    if (request.hasQuery(QStringLiteral("cursor"))) {
        const auto cursor = *decodeCursor(m_cursorEpoch, request.queryValue(QStringLiteral("cursor")));
        // Both sets are ordered by (time, uid), so one cursor gives the position in each, even
        // though the row it names was in just one of them.
        live = m_itemOrder.lower_bound(cursor);
        dead = m_tombstoneOrder.lower_bound(cursor);
    }
    QList<QByteArray> entries;
    std::optional<QString> next;
    std::pair<qint64, QString> last;
    qint64 read = 0;
    for (;;) {
        const bool liveLeft = live != m_itemOrder.begin();
        const bool deadLeft = dead != m_tombstoneOrder.begin();
        if (!liveLeft && !deadLeft) break;
        // Merges the two sets by taking the newer of their next rows. The checks for what is left
        // come first because std::prev() at the beginning of a set is undefined.
        const bool takeLive = liveLeft && (!deadLeft || *std::prev(dead) < *std::prev(live));
        const std::pair<qint64, QString> row = takeLive ? *std::prev(live) : *std::prev(dead);
        if (before(row.first, since)) break;
        if (read == limit) {
            next = encodeCursor(m_cursorEpoch, last.first, last.second);
            break;
        }
        ++read;
        last = row;
        if (takeLive) {
            --live;
            const StoredItem& stored = m_items.at(row.second);
            // A live item that fails the filter has already been counted as read, so it uses up
            // room on the page just as a tombstone does.
            if (!promotedOnly || stored.promoted) entries << stored.json;
        } else {
            --dead;
        }
    }
    return answer({.status = 200, .body = pageBody(entries, next)});
}

// Applies an edit only if it is strictly newer than both the tombstone and the stored item. With a
// deletion at 100, an edit at 100 is kept out and one at 101 brings the item back. Sending the
// same push twice is harmless: the second is answered with "applied": false.
FakeAccount::Answer FakeAccount::pushItem(const HttpRequest& request, const QString& uid) {
    // Measured on the raw body before it is parsed; a limit of 0 means none.
    if (m_maxItemBytes > 0 && request.body.size() > m_maxItemBytes)
        return answer(errorReply(413, QStringLiteral("too_large")));
    const auto envelope = bodyObject(request);
    // The uid in the body must be the one in the path, since putItem() files the item under the
    // body's uid while the conflict checks look up the path's.
    if (!envelope || envelope->value(QStringLiteral("uid")).stringOr() != uid ||
        !hasInt(*envelope, QStringLiteral("updated_at")) || !hasInt(*envelope, QStringLiteral("created_at")) ||
        !hasText(*envelope, QStringLiteral("n")) || !hasText(*envelope, QStringLiteral("ct"))) {
        return answer(errorReply(400, QStringLiteral("bad_envelope")));
    }
    if (m_emailUnverified) return answer(errorReply(403, QStringLiteral("email_unverified")));
    const qint64 updatedAt = envelope->value(QStringLiteral("updated_at")).toInt();
    const auto tomb = m_tombstones.find(uid);
    if (tomb != m_tombstones.end() && tomb->second >= updatedAt) return kept(); // deleted later than this edit
    const auto existing = m_items.find(uid);
    if (existing != m_items.end() && existing->second.updatedAt >= updatedAt) return kept(); // as new or newer
    // The edit has won by now, so the tombstone goes, from the map and the order set alike;
    // otherwise the item would be listed as live and as deleted at once.
    if (tomb != m_tombstones.end()) {
        m_tombstoneOrder.erase({tomb->second, uid});
        m_tombstones.erase(tomb);
    }
    putItem(*envelope);
    return applied();
}

// An item edited after the deletion survives; on a tie the deletion wins, which agrees with
// pushItem(). An item at 100 is deleted by deleted_at=100 and kept by deleted_at=99. Without the
// parameter the deletion counts as made now.
FakeAccount::Answer FakeAccount::deleteItemRoute(const HttpRequest& request, const QString& uid) {
    const qint64 deletedAt = queryInt(request, QStringLiteral("deleted_at"), m_clock.nowSecs());
    const auto existing = m_items.find(uid);
    if (existing != m_items.end() && existing->second.updatedAt > deletedAt) return kept(); // edited after
    const bool had = existing != m_items.end();
    deleteItem(uid, deletedAt);
    // `had` was read before deleteItem(), which erases the item. A uid with no item is answered
    // with 404, yet the deletion is recorded as a tombstone, so an older edit that arrives later
    // from another device is kept out.
    if (!had) return answer(errorReply(404, QStringLiteral("not_found")), true);
    return applied();
}

// Sent in one piece, with neither a limit nor a cursor.
FakeAccount::Answer FakeAccount::tombstonePage(const HttpRequest& request) {
    const qint64 since = queryInt(request, QStringLiteral("since"), 0);
    json::Array items;
    for (const auto& [uid, at] : m_tombstones) {
        if (!before(at, since))
            items.append(json::Object{{QStringLiteral("uid"), uid}, {QStringLiteral("deleted_at"), at}});
    }
    return answer(jsonReply(200, json::Object{{QStringLiteral("items"), items}}));
}

// ---- AI records ----

void FakeAccount::putAiRecord(const json::Object& envelope, const QString& device) {
    const QString uid = envelope.value(QStringLiteral("uid")).stringOr();
    json::Object stored{{QStringLiteral("v"), 1},
                        {QStringLiteral("uid"), uid},
                        {QStringLiteral("ai_at"), envelope.value(QStringLiteral("ai_at"))},
                        {QStringLiteral("level"), envelope.value(QStringLiteral("level"))}};
    if (!device.isEmpty()) stored.set(QStringLiteral("device"), device);
    stored.set(QStringLiteral("n"), envelope.value(QStringLiteral("n")));
    stored.set(QStringLiteral("ct"), envelope.value(QStringLiteral("ct")));
    // Must run before m_ai[uid] is overwritten, as the old time is needed to find the old order
    // entry.
    if (const auto old = m_ai.find(uid); old != m_ai.end()) m_aiOrder.erase({old->second.aiAt, uid});
    const qint64 aiAt = envelope.value(QStringLiteral("ai_at")).intOr(0);
    m_ai[uid] = {
        .json = json::writeUtf8(stored), .aiAt = aiAt, .level = int(envelope.value(QStringLiteral("level")).intOr(0))};
    m_aiOrder.insert({aiAt, uid});
}

std::optional<json::Object> FakeAccount::aiRecord(const QString& uid) const {
    const auto it = m_ai.find(uid);
    if (it == m_ai.end()) return std::nullopt;
    return json::parse(it->second.json).toObject();
}

QStringList FakeAccount::aiRecordUids() const {
    QStringList uids;
    for (const auto& [uid, stored] : m_ai)
        uids << uid;
    return uids;
}

// Goes from oldest to newest, the opposite of itemPage(), so a record that is pushed with a newer
// time during a walk comes later in the same walk.
FakeAccount::Answer FakeAccount::aiPage(const HttpRequest& request) {
    const qint64 since = queryInt(request, QStringLiteral("since"), 0);
    const qint64 limit = std::clamp<qint64>(queryInt(request, QStringLiteral("limit"), 500), 1, 500);
    // A default QString sorts ahead of any uid with text, so the start is the first record at that
    // time. For since=100 the page begins with records at 100, or at 101 when the listing is set
    // to `sinceAfter`.
    auto it = m_aiOrder.lower_bound({m_listing.sinceAfter ? since + 1 : since, QString()});
    if (request.hasQuery(QStringLiteral("cursor"))) {
        const auto cursor = decodeCursor(m_cursorEpoch, request.queryValue(QStringLiteral("cursor")));
        if (!cursor) return answer(errorReply(400, QStringLiteral("bad_cursor")));
        // The cursor replaces the start worked out from `since`; upper_bound() skips the entry
        // that was sent last.
        it = m_aiOrder.upper_bound(*cursor);
    }
    QList<QByteArray> entries;
    std::optional<QString> next;
    for (; it != m_aiOrder.end(); ++it) {
        if (entries.size() == limit) {
            // There is an entry before `it` here: the limit is at least 1, so at least one has
            // been taken.
            const auto& last = *std::prev(it);
            next = encodeCursor(m_cursorEpoch, last.first, last.second);
            break;
        }
        entries << m_ai.at(it->second).json;
    }
    return answer({.status = 200, .body = pageBody(entries, next)});
}

FakeAccount::Answer FakeAccount::pushAi(const HttpRequest& request, const QString& uid) {
    const auto envelope = bodyObject(request);
    if (!envelope || envelope->value(QStringLiteral("uid")).stringOr() != uid ||
        !hasInt(*envelope, QStringLiteral("ai_at")) || !hasText(*envelope, QStringLiteral("n")) ||
        !hasText(*envelope, QStringLiteral("ct"))) {
        return answer(errorReply(400, QStringLiteral("bad_envelope")));
    }
    putAiRecord(*envelope, QString::fromUtf8(request.header("x-tesra-device")));
    return answer(jsonReply(200, json::Object{{QStringLiteral("ok"), true}}), true);
}

// Sorts the requested uids three ways. One whose record already has the wanted level or a higher
// one is "done", with the level it has; one that is free or already held by this device is
// "granted"; one held by another device appears in neither list. With a record at level 2, a claim
// for level 1 is done, while a claim for level 3 can be granted.
FakeAccount::Answer FakeAccount::aiClaim(const HttpRequest& request) {
    const auto body = bodyObject(request);
    if (!body) return answer(errorReply(400, QStringLiteral("bad_body")));
    const QString device = QString::fromUtf8(request.header("x-tesra-device"));
    json::Array granted;
    json::Array done;
    // Held by name: a range over the array of a temporary value would outlive it.
    const json::Value items = body->value(QStringLiteral("items"));
    for (const json::Value& entry : items.toArray()) {
        const QString uid = entry.value(QStringLiteral("uid")).stringOr();
        const qint64 level = entry.value(QStringLiteral("level")).intOr(0);
        const auto record = m_ai.find(uid);
        if (record != m_ai.end() && record->second.level >= level) {
            done.append(json::Object{{QStringLiteral("uid"), uid}, {QStringLiteral("level"), record->second.level}});
        } else if (!m_claims.contains(uid) || m_claims.value(uid) == device) {
            m_claims.insert(uid, device);
            granted.append(uid);
        }
    }
    return answer(jsonReply(200, json::Object{{QStringLiteral("granted"), granted}, {QStringLiteral("done"), done}}));
}

FakeAccount::Answer FakeAccount::aiRelease(const HttpRequest& request) {
    const auto body = bodyObject(request);
    if (!body) return answer(errorReply(400, QStringLiteral("bad_body")));
    const QString device = QString::fromUtf8(request.header("x-tesra-device"));
    for (const QString& uid : body->value(QStringLiteral("uids")).stringListOr()) {
        // A device can give up its own claims but not another's; uids it does not hold are passed
        // over and the answer is still ok.
        if (m_claims.value(uid) == device) m_claims.remove(uid);
    }
    return ok();
}

// ---- Blobs ----

std::optional<QByteArray> FakeAccount::blob(const QString& key) const {
    const auto it = m_blobs.find(key);
    if (it == m_blobs.end()) return std::nullopt;
    return it->second;
}

QStringList FakeAccount::blobKeys() const {
    QStringList keys;
    for (const auto& [key, bytes] : m_blobs)
        keys << key;
    return keys;
}

// Takes a blob whole in one POST, or in parts under "mpu": a POST opens an upload, PUTs bring the
// parts, and a final POST to "complete" joins them. The blob appears under its key only at that
// last step, so an unfinished or aborted upload cannot be read. "mpu" is thereby not usable as a
// key for GET.
FakeAccount::Answer FakeAccount::blobRoute(const HttpRequest& request, const QStringList& path) {
    const QByteArray& method = request.method;
    const qsizetype depth = path.size();
    if (depth == 1 && method == "POST") {
        const QString key = request.queryValue(QStringLiteral("id"));
        if (key.isEmpty()) return answer(errorReply(400, QStringLiteral("missing_id")));
        if (m_maxBlobBytes > 0 && request.body.size() > m_maxBlobBytes)
            return answer(errorReply(413, QStringLiteral("too_large")));
        m_blobs[key] = request.body;
        return ok();
    }
    if (depth == 2 && path[1] != u"mpu" && method == "GET") {
        const auto it = m_blobs.find(path[1]);
        if (it == m_blobs.end()) return answer(errorReply(404, QStringLiteral("not_found")));
        return answer({.status = 200, .body = it->second, .contentType = "application/octet-stream"});
    }
    if (depth == 2 && path[1] == u"mpu" && method == "POST") {
        const QString key = request.queryValue(QStringLiteral("id"));
        const auto body = bodyObject(request);
        if (key.isEmpty() || !body) return answer(errorReply(400, QStringLiteral("bad_request")));
        // The size is declared up front so that one over the limit is refused before any part is
        // sent; completion then holds the upload to that number.
        const qint64 declared = body->value(QStringLiteral("declared_size")).intOr(-1);
        if (declared < 0) return answer(errorReply(400, QStringLiteral("bad_size")));
        if (m_maxBlobBytes > 0 && declared > m_maxBlobBytes)
            return answer(errorReply(413, QStringLiteral("too_large")));
        const QString id = QStringLiteral("up-%1").arg(m_nextUpload++);
        m_uploads[id] = {.key = key, .declaredSize = declared};
        return answer(
            jsonReply(200, json::Object{{QStringLiteral("upload_id"), id}, {QStringLiteral("part_size"), m_partSize}}));
    }
    if (depth >= 3 && path[1] == u"mpu") {
        const QString key = path[2];
        const bool complete = depth == 4 && path[3] == u"complete" && method == "POST";
        const auto body = complete ? bodyObject(request) : std::nullopt;
        const QString id = complete && body ? body->value(QStringLiteral("upload_id")).stringOr()
                                            : request.queryValue(QStringLiteral("upload_id"));
        const auto upload = m_uploads.find(id);
        // The upload must have been opened for the key in the path, so an id cannot be used to
        // write to another key.
        if (upload == m_uploads.end() || upload->second.key != key)
            return answer(errorReply(404, QStringLiteral("no_such_upload")));
        if (depth == 3 && method == "PUT") {
            const int part = int(queryInt(request, QStringLiteral("part"), 0));
            if (part < 1) return answer(errorReply(400, QStringLiteral("bad_part")));
            // Parts may come in any order, and sending one again replaces it. The etag returned is
            // the MD5 of the bytes, which the client has to repeat on completion.
            upload->second.parts[part] = request.body;
            const QString etag =
                QString::fromLatin1(QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex());
            return answer(jsonReply(200, json::Object{{QStringLiteral("part"), part}, {QStringLiteral("etag"), etag}}));
        }
        if (depth == 3 && method == "DELETE") {
            m_uploads.erase(upload);
            ++m_abortedUploads;
            return noContent();
        }
        if (complete) {
            QByteArray whole;
            int expected = 1;
            const json::Value parts = body->value(QStringLiteral("parts"));
            // The list must run 1, 2, 3 and so on without a gap: 1 followed by 3 fails, as 2 was
            // expected. Each etag must match the bytes held. contains() is needed because value()
            // gives empty bytes for a missing part, just as for a part stored empty. On a failure
            // the upload stays open, so the client can send parts again and retry.
            for (const json::Value& part : parts.toArray()) {
                const int number = int(part.value(QStringLiteral("part")).intOr(0));
                const QByteArray bytes = upload->second.parts.value(number);
                const QString etag =
                    QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
                if (number != expected++ || !upload->second.parts.contains(number) ||
                    part.value(QStringLiteral("etag")).stringOr() != etag) {
                    return answer(errorReply(400, QStringLiteral("bad_parts")));
                }
                whole += bytes;
            }
            if (whole.size() != upload->second.declaredSize) return answer(errorReply(400, QStringLiteral("bad_size")));
            m_blobs[key] = whole;
            m_uploads.erase(upload);
            return ok();
        }
    }
    return answer(errorReply(404, QStringLiteral("not_found")));
}

// ---- Account, key parameters, enrolment, devices ----

FakeAccount::Answer FakeAccount::accountSummary() {
    qint64 storage = 0;
    qint64 vault = 0;
    qint64 history = 0;
    for (const auto& [uid, stored] : m_items) {
        storage += stored.byteSize;
        ++(stored.promoted ? vault : history);
    }
    for (const auto& [key, bytes] : m_blobs)
        storage += bytes.size();
    // From here on the history count can be made to differ from the items listed, so that a client
    // is tested against a server whose count is not exact. With 3 live items, 2 tombstones, 1
    // purged deletion and `countsDeleted`, it is 3 + 2 - 1 = 4; `countNoise` then adds a random
    // amount from 0 up to its value.
    history += m_listing.countOffset;
    if (m_listing.countsDeleted) history += qint64(m_tombstones.size()) - m_purgedDeletions;
    if (m_listing.countNoise > 0) history += std::uniform_int_distribution<int>(0, m_listing.countNoise)(m_countDice);
    return answer(jsonReply(200, json::Object{{QStringLiteral("storage_used"), storage},
                                              {QStringLiteral("vault_count"), vault},
                                              {QStringLiteral("history_count"), history}}));
}

FakeAccount::Answer FakeAccount::keyParamsRoute(const HttpRequest& request) {
    if (request.method == "GET") {
        if (!m_keyParams) return answer(errorReply(404, QStringLiteral("no_vault")));
        return answer(jsonReply(200, *m_keyParams));
    }
    if (request.method != "PUT") return answer(errorReply(404, QStringLiteral("not_found")));
    const auto params = bodyObject(request);
    if (!params) return answer(errorReply(400, QStringLiteral("bad_body")));
    // Existing parameters are replaced only when the request says replace=1, so a second device
    // that sets up a vault of its own gets a 409 and does not overwrite the first one's.
    if (m_keyParams && request.queryValue(QStringLiteral("replace")) != u"1")
        return answer(errorReply(409, QStringLiteral("exists")));
    m_keyParams = *params;
    return ok();
}

// A known id is overwritten in its place, so a device is listed once however often it registers.
// The whole record is replaced, including a label that was changed by PATCH.
void FakeAccount::registerDevice(const Device& device) {
    for (Device& known : m_devices) {
        if (known.deviceId == device.deviceId) {
            known = device;
            return;
        }
    }
    m_devices << device;
}

// The first enrolment fixes the token for the account, and later ones must bring the same token.
// Where an enrolment secret is set, it is checked before that, so a request with a wrong secret
// cannot fix the token.
FakeAccount::Answer FakeAccount::enroll(const HttpRequest& request) {
    const auto body = bodyObject(request);
    const QString token = request.bearer();
    if (!body || token.isEmpty()) return answer(errorReply(401, QStringLiteral("unauthorized")));
    if (m_enrollSecret && body->value(QStringLiteral("enroll_secret")).stringOr() != *m_enrollSecret)
        return answer(
            jsonReply(403, json::Object{{QStringLiteral("message"), QStringLiteral("bad enrollment secret")}}));
    if (m_selfHostToken && *m_selfHostToken != token)
        return answer(jsonReply(403, json::Object{{QStringLiteral("message"), QStringLiteral("bad passphrase")}}));
    m_selfHostToken = token;
    acceptToken(token);
    registerDevice({.deviceId = body->value(QStringLiteral("device_id")).stringOr(),
                    .label = body->value(QStringLiteral("label")).stringOr(),
                    .platform = body->value(QStringLiteral("platform")).stringOr(),
                    .appVersion = body->contains(QStringLiteral("app_version"))
                                      ? std::optional(body->value(QStringLiteral("app_version")).stringOr())
                                      : std::nullopt,
                    .lastSeenAt = m_clock.nowSecs()});
    return ok();
}

FakeAccount::Answer FakeAccount::devicesRoute(const HttpRequest& request, const QStringList& path) {
    const QString self = QString::fromUtf8(request.header("x-tesra-device"));
    if (path.size() == 2 && request.method == "GET") {
        json::Array list;
        for (const Device& device : m_devices) {
            json::Object entry{{QStringLiteral("device_id"), device.deviceId},
                               {QStringLiteral("label"), device.label},
                               {QStringLiteral("platform"), device.platform}};
            if (device.lastSeenAt) entry.set(QStringLiteral("last_seen_at"), *device.lastSeenAt);
            if (device.appVersion) entry.set(QStringLiteral("app_version"), *device.appVersion);
            // Worked out for each request from the header, so the same list marks a different
            // entry depending on which device asks.
            entry.set(QStringLiteral("this_device"), device.deviceId == self);
            list.append(entry);
        }
        return answer(jsonReply(200, json::Object{{QStringLiteral("devices"), list}}));
    }
    const auto body = bodyObject(request);
    if (path.size() == 2 && request.method == "POST") {
        if (!body || !hasText(*body, QStringLiteral("device_id")))
            return answer(errorReply(400, QStringLiteral("bad_body")));
        registerDevice({.deviceId = body->value(QStringLiteral("device_id")).toString(),
                        .label = body->value(QStringLiteral("label")).stringOr(),
                        .platform = body->value(QStringLiteral("platform")).stringOr(),
                        .appVersion = body->contains(QStringLiteral("app_version"))
                                          ? std::optional(body->value(QStringLiteral("app_version")).stringOr())
                                          : std::nullopt,
                        .lastSeenAt = m_clock.nowSecs()});
        return ok();
    }
    // Renaming and removing both need a registered device, so an unknown id gets a 404 before the
    // method or the body is looked at.
    if (path.size() == 3) {
        const auto found = std::find_if(m_devices.begin(), m_devices.end(),
                                        [&](const Device& device) { return device.deviceId == path[2]; });
        if (found == m_devices.end()) return answer(errorReply(404, QStringLiteral("not_found")));
        if (request.method == "PATCH") {
            if (!body || !hasText(*body, QStringLiteral("label")))
                return answer(errorReply(400, QStringLiteral("bad_body")));
            found->label = body->value(QStringLiteral("label")).toString();
            return ok();
        }
        if (request.method == "DELETE") {
            m_devices.erase(found);
            return noContent();
        }
    }
    return answer(errorReply(404, QStringLiteral("not_found")));
}

// ---- Pairing relay and share links ----

FakeAccount::Answer FakeAccount::pairRoute(const HttpRequest& request, const QStringList& path) {
    const QString step = path.value(1);
    if (step == u"start" && request.method == "POST") {
        const QString id = QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                                               QByteArray::number(QRandomGenerator::global()->generate64(), 16));
        m_pairSlots.insert(id, {});
        return answer(jsonReply(200, json::Object{{QStringLiteral("pairing_id"), id}}));
    }
    if (step == u"offer" && request.method == "POST") {
        const auto body = bodyObject(request);
        if (!body || !hasText(*body, QStringLiteral("pairing_id")) || !hasText(*body, QStringLiteral("slot")) ||
            !hasText(*body, QStringLiteral("blob"))) {
            return answer(errorReply(400, QStringLiteral("bad_body")));
        }
        // An offer to a slot that is already filled replaces its blob.
        m_pairSlots[body->value(QStringLiteral("pairing_id")).toString()].insert(
            body->value(QStringLiteral("slot")).toString(),
            QByteArray::fromBase64(body->value(QStringLiteral("blob")).toString().toLatin1()));
        return noContent();
    }
    if ((step == u"poll" || step == u"claim") && request.method == "GET") {
        // The lookup creates an empty mailbox for an id it does not know, so a wrong id is
        // answered with 204, the same as a slot not yet filled.
        auto& mailbox = m_pairSlots[request.queryValue(QStringLiteral("pairing_id"))];
        const QString slot = request.queryValue(QStringLiteral("slot"));
        if (!mailbox.contains(slot)) return noContent();
        // "poll" leaves the blob in place and can be repeated; "claim" takes it out, so a second
        // claim gets a 204.
        const QByteArray blob = step == u"claim" ? mailbox.take(slot) : mailbox.value(slot);
        return answer(jsonReply(200, json::Object{{QStringLiteral("blob"), QString::fromLatin1(blob.toBase64())}}));
    }
    return answer(errorReply(404, QStringLiteral("not_found")));
}

// Stores the body as it came under an id the client picks. An id in use is refused with 409, so an
// existing share is not overwritten.
FakeAccount::Answer FakeAccount::share(const HttpRequest& request, const QString& root) {
    const QString id = request.queryValue(QStringLiteral("id"));
    // The fallback of -1 makes a missing or unreadable ttl fail the same test as zero or a
    // negative one. A ttl of 60 at time 1000 gives an expiry of 1060.
    const qint64 ttl = queryInt(request, QStringLiteral("ttl"), -1);
    if (id.isEmpty() || ttl <= 0) return answer(errorReply(400, QStringLiteral("bad_request")));
    if (m_shares.contains(id)) return answer(errorReply(409, QStringLiteral("id_taken")));
    const qint64 expiresAt = m_clock.nowSecs() + ttl;
    m_shares.insert(id, {.sealed = request.body,
                         .expiresAt = expiresAt,
                         .oneView = request.queryValue(QStringLiteral("views")) == u"1"});
    return answer(jsonReply(200, json::Object{{QStringLiteral("url"), root + QStringLiteral("/s/") + id},
                                              {QStringLiteral("expires_at"), expiresAt}}));
}

} // namespace tesra::fake
