/*
 * Keeps an account's items decrypted in memory, loaded from a JSON cache file and then brought up
 * to date by a delta sync. Loading has a fixed order: read the cache, unwrap the master key with
 * parameters from the server or the cache, then open the cached envelopes into `m_items` and
 * `m_aiRecords`, which the read methods and the search index draw on. The envelopes are kept
 * beside the opened items, and the cache file is written from them. Because the repository can go
 * away during a wait, coroutines await a lifetime watch before touching members again.
 */
#include "data/repo/worker/worker_repo.h"

#include "crypto/crypto_error.h"
#include "crypto/keychain/secure_key_store.h"
#include "crypto/tesra_crypto.h"
#include "data/repo/memory/list_ops.h"
#include "data/repo/output/toolkit_clipboard.h"
#include "data/sync/api/api_client.h"
#include "data/sync/jobs/sync_jobs.h"
#include "data/sync/socket/sync_socket.h"
#include "models/json_fields.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/log/boot_trace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace tesra::repo {

using namespace std::chrono_literals;

WorkerRepo::WorkerRepo(WorkerRepoDeps deps, QObject* parent) : TesraRepo(parent), m_deps(std::move(deps)) {
    // The callbacks capture `this` and look the members up on each call, so a list refilled by a
    // later load is seen without being handed over again. They are valid only while the repository
    // lives.
    m_index = std::make_unique<WorkerSearchIndex>(WorkerIndexSource{
        .items = [this]() -> const QList<Tesra>& { return m_items; },
        .haveImage = [this](const Tesra& item) { return localImagePath(item).has_value(); },
        .attachmentText =
            [this](const QString& uid) {
                const auto record = m_aiRecords.constFind(uid);
                return record == m_aiRecords.cend() ? QString() : record->attText.value_or(QString());
            },
        .clock = m_deps.clock,
        .timers = m_deps.timers,
        .mark = [this](const QString& label) { trace(label); },
    });
}

WorkerRepo::~WorkerRepo() {
    m_lifetime.end();
    if (m_socket) m_socket->stop();
}

// Names the account a cache belongs to without writing the token into the file: the first 32 hex
// digits (128 bits) of a SHA-256 over the base URL, a newline and the token. A change of server or
// token gives another key, and loadCacheOnce() then removes the old file.
QString WorkerRepo::accountKeyFor(const QString& baseUrl, const QString& token) {
    const QByteArray digest =
        QCryptographicHash::hash((baseUrl + u'\n' + token).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(32));
}

QString WorkerRepo::cachePath() const { return QDir(m_deps.supportDir).filePath(QString::fromLatin1(kCacheFile)); }

// Covers the cursors and the queue lengths, not the contents: cursors 12, 3 and 7 with two queued
// changes and no blobs give "12|3|7|2|0".
QString WorkerRepo::cacheStamp() const {
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(m_itemCursor)
        .arg(m_tombCursor)
        .arg(m_aiCursor)
        .arg(m_outbox.size())
        .arg(m_blobOutbox.size());
}

sync::ApiRequest WorkerRepo::request(const QByteArray& method, const QString& path, std::chrono::milliseconds deadline,
                                     const sync::QueryItems& query) const {
    sync::ApiRequest request;
    request.method = method;
    request.url = sync::withQuery(sync::joinUrl(m_deps.baseUrl, path), query);
    // Only the bearer token: this repository is no registered device and sends nothing else about itself.
    request.headers.insert("Authorization", "Bearer " + m_deps.token.toUtf8());
    request.deadline = deadline;
    return request;
}

void WorkerRepo::trace(const QString& label) const {
    if (m_deps.trace) m_deps.trace->mark(label);
}

void WorkerRepo::close() {
    // Makes later saves return without writing. Unlike the destructor, this does not end the
    // lifetime, so coroutines already under way still run on.
    m_closed = true;
    if (m_socket) m_socket->stop();
}

// ---- Load ----

QCoro::Task<void> WorkerRepo::load() {
    // A WorkerKeyError from loadLocal() passes on to the caller, so no sync starts without a key.
    co_await loadLocal();
    co_await syncDelta();
}

QCoro::Task<void> WorkerRepo::loadLocal() {
    const auto alive = m_lifetime.watch();
    // The cache comes first because ensureKey() falls back on the key parameters stored in it, and
    // decryptCache() needs both the envelopes and the key.
    co_await loadCache();
    co_await alive;
    trace(QStringLiteral("worker cache read"));
    co_await ensureKey();
    co_await alive;
    trace(QStringLiteral("worker key ready"));
    co_await decryptCache();
    co_await alive;
    trace(QStringLiteral("worker cache opened"));
}

QCoro::Task<void> WorkerRepo::loadCache() {
    // Read once per repository: every later call waits for that one read.
    if (!m_cacheReadStarted) {
        m_cacheReadStarted = true;
        co_await m_cacheRead.request();
    } else if (m_cacheRead.running()) {
        co_await m_cacheRead.request();
    }
}

QCoro::Task<void> WorkerRepo::loadCacheOnce() {
    const auto alive = m_lifetime.watch();
    const QString path = cachePath();
    // No file means nothing was saved yet: the members keep their initial state.
    if (!QFile::exists(path)) co_return;
    const std::optional<json::Object> cache = co_await sync::readCacheFile(path);
    co_await alive;
    if (!cache) co_return;
    // A cache without the account's key may hold another token's queued changes: never push those.
    const json::Value account = cache->value(QStringLiteral("account"));
    if (!account.isString() || account.toString() != accountKey()) {
        QFile::remove(path);
        co_return;
    }
    // What reads before a malformed value stays; the rest of the file is ignored.
    try {
        // A null cursor counts as 0. One that is not a whole number throws, which ends the reading
        // before any item is taken.
        const auto cursor = [&](const QString& key) {
            const json::Value value = cache->value(key);
            if (value.isNull()) return qint64(0);
            const auto whole = models::wholeNumber(value);
            if (!whole) throw json::TypeError("cursor");
            return *whole;
        };
        m_itemCursor = cursor(QStringLiteral("cursor"));
        m_tombCursor = cursor(QStringLiteral("tombCursor"));
        m_aiCursor = cursor(QStringLiteral("aiCursor"));
        if (const json::Value params = cache->value(QStringLiteral("keyparams")); params.isObject())
            m_keyParams = params.toObject();
        // Hands the entries over in file order, which the replacement of duplicates below relies
        // on. A null list is skipped.
        const auto objects = [&](const QString& key, const std::function<void(const json::Object&)>& take) {
            const json::Value list = cache->value(key);
            if (list.isNull()) return;
            for (const json::Value& entry : list.toArray())
                take(entry.toObject());
        };
        // A uid listed twice (a file written by another version, or edited by hand) is one item: the later entry
        // replaces the earlier, in its place.
        const auto keyed = [](QList<json::Object>& list, QHash<QString, qsizetype>& at) {
            // `at` maps a uid to its position in `list`, so the two must change together. Uids a,
            // b, a leave two entries, with the second a at position 0.
            return [&list, &at](const json::Object& envelope) {
                const QString uid = envelope.value(QStringLiteral("uid")).toString();
                if (const auto known = at.constFind(uid); known != at.cend()) {
                    list[*known] = envelope;
                    return;
                }
                // Inserted before the append, while the list's size is still the index this
                // envelope is about to get.
                at.insert(uid, list.size());
                list.append(envelope);
            };
        };
        objects(QStringLiteral("items"), keyed(m_envelopes, m_envelopeAt));
        objects(QStringLiteral("aiItems"), keyed(m_aiEnvelopes, m_aiEnvelopeAt));
        objects(QStringLiteral("outbox"), [&](const json::Object& op) { m_outbox.append(op); });
        const json::Value blobs = cache->value(QStringLiteral("blobOutbox"));
        if (!blobs.isNull()) {
            for (const json::Value& key : blobs.toArray()) {
                // An entry that is not a string is passed over without ending the read, and a key
                // listed twice is queued once.
                if (key.isString() && !m_blobOutbox.contains(key.toString())) m_blobOutbox.append(key.toString());
            }
        }
    } catch (const json::TypeError&) {
    }
}

QCoro::Task<void> WorkerRepo::ensureKey() {
    // A key once unwrapped is kept, so later calls neither ask the server nor unwrap again.
    if (m_masterKey) co_return;
    const auto alive = m_lifetime.watch();
    try {
        const sync::ApiResponse answer = co_await m_deps.api.send(request("GET", QStringLiteral("/keyparams"), 10s));
        co_await alive;
        // Final even when the cache holds key parameters: the server knows of no account. Any
        // other status but 200 falls through to the cached ones.
        if (answer.status == 404) throw WorkerKeyError(kNoAccount);
        if (answer.status == 200) {
            // A 200 whose body is not an object leaves the cached parameters in place.
            if (auto params = answer.object()) m_keyParams = std::move(*params);
        }
    } catch (const WorkerKeyError&) {
        // Passes the no-account error on, ahead of the broader clause below that treats failures
        // as being offline.
        throw;
    } catch (const std::exception&) {
        // Offline: the key parameters of the cache, if any, serve.
    }
    // Needed again here: when the request throws, the check inside the try block is skipped.
    co_await alive;
    // Also the outcome when the server did answer, but with neither 200 nor 404, and the cache had
    // no parameters.
    if (!m_keyParams) throw WorkerKeyError(kOffline);
    std::optional<crypto::SecretBytes> key;
    try {
        key = co_await crypto::TesraCrypto::unwrapMasterKey(*m_keyParams, m_deps.passphrase);
    } catch (const crypto::CryptoFormatError&) {
    }
    co_await alive;
    // Malformed key parameters leave `key` empty too, and so end in the same error as a wrong
    // passphrase.
    if (!key) throw WorkerKeyError(kWrongPassphrase);
    m_masterKey = std::move(key);
}

QCoro::Task<void> WorkerRepo::decryptCache() {
    if (!m_masterKey) co_return;
    const auto alive = m_lifetime.watch();
    const QList<std::optional<Tesra>> opened =
        co_await sync::openTesraEnvelopes(*m_masterKey, m_envelopes, models::Kind::other);
    co_await alive;
    m_items.clear();
    for (const std::optional<Tesra>& item : opened) {
        // An envelope that did not open is missing from `m_items` but stays in `m_envelopes`, so
        // the next save still writes it.
        if (item) m_items.append(*item);
    }
    const QHash<QString, json::Object> payloads = co_await sync::openAiEnvelopes(*m_masterKey, m_aiEnvelopes);
    co_await alive;
    // Cleared only after the wait, so aiRecord() goes on answering from the previous records until
    // the new ones are ready.
    m_aiRecords.clear();
    for (const json::Object& envelope : std::as_const(m_aiEnvelopes)) {
        const QString uid = envelope.value(QStringLiteral("uid")).toString();
        if (const auto payload = payloads.constFind(uid); payload != payloads.cend()) {
            try {
                // A record needs both the envelope and its opened payload. One that cannot be read
                // is left out and the rest go on.
                m_aiRecords.insert(uid, models::AiRecord::fromWire(envelope, *payload));
            } catch (const std::exception&) {
            }
        }
    }
    for (Tesra& item : m_items)
        item = withAiRecord(item);
    // Sorting waits until the AI records are merged in, and the index build is scheduled only once
    // the list has its final content and order.
    sortItems();
    m_index->scheduleBuild();
    // Raised before the signal, so a listener that compares revisions sees the new number.
    ++m_revision;
    Q_EMIT changed();
}

// ---- Cache writes ----

json::Object WorkerRepo::cacheObject() const {
    // The keys written here are the ones loadCacheOnce() reads. Renaming one on one side only
    // would lose that part of the state at the next start.
    json::Array items;
    for (const json::Object& envelope : m_envelopes)
        items.append(envelope);
    json::Array aiItems;
    for (const json::Object& envelope : m_aiEnvelopes)
        aiItems.append(envelope);
    json::Array outbox;
    for (const json::Object& op : m_outbox)
        outbox.append(op);
    return json::Object{
        {QStringLiteral("account"), accountKey()},
        {QStringLiteral("cursor"), m_itemCursor},
        {QStringLiteral("tombCursor"), m_tombCursor},
        {QStringLiteral("aiCursor"), m_aiCursor},
        {QStringLiteral("keyparams"), m_keyParams ? json::Value(*m_keyParams) : json::Value()},
        {QStringLiteral("items"), std::move(items)},
        {QStringLiteral("aiItems"), std::move(aiItems)},
        {QStringLiteral("outbox"), std::move(outbox)},
        {QStringLiteral("blobOutbox"), json::Value(m_blobOutbox)},
    };
}

QCoro::Task<void> WorkerRepo::saveCache() {
    if (m_closed) co_return;
    co_await m_cacheSave.request();
}

QCoro::Task<void> WorkerRepo::saveCacheOnce() {
    // Checked again, since close() may have come between the request and this run.
    if (m_closed) co_return;
    // Counts attempts: a write that fails below is included.
    ++m_cacheWrites;
    QDir().mkpath(m_deps.supportDir);
    try {
        // The object is built before the write suspends, so it holds the state of this moment. A
        // change made while the file is being written needs another save.
        co_await sync::writeCacheFile(cachePath(), cacheObject());
    } catch (const std::exception&) {
        // The previous file stays; the next save writes the whole state again.
    }
}

// ---- Reads ----

QCoro::Task<void> WorkerRepo::setQuery(QString text, models::Scope scope, std::optional<qint64> from,
                                       std::optional<qint64> to, models::SortMode sort) {
    m_index->setQuery(text, scope, from, to, sort);
    co_return;
}

QCoro::Task<void> WorkerRepo::loadMore() {
    m_index->loadMore();
    co_return;
}

std::optional<models::Tesra> WorkerRepo::byUid(const QString& uid) const {
    for (const Tesra& item : m_items) {
        if (item.uid == uid) return item;
    }
    return std::nullopt;
}

QHash<QString, int> WorkerRepo::tagCounts(const QStringList& tags, bool vaultOnly) const {
    // When the index has no counts to give, the items are counted directly.
    if (auto counted = m_index->tagCounts(tags, vaultOnly)) return *counted;
    return tagCountsOf(m_items, tags, vaultOnly);
}

WorkerRepo::TagFrequencies WorkerRepo::tagFrequencies(bool vaultOnly) const {
    TagFreq freq = tagFreqOf(m_items, vaultOnly, m_customTags);
    return {.automatic = std::move(freq.automatic), .user = std::move(freq.user)};
}

std::optional<models::AiRecord> WorkerRepo::aiRecord(const QString& uid) const {
    const auto found = m_aiRecords.constFind(uid);
    if (found == m_aiRecords.cend()) return std::nullopt;
    return *found;
}

sync::TesraSync WorkerRepo::tesraSync(const Tesra& item) const {
    // An item counts as syncing while at least one queued change names its uid. Blobs waiting in
    // `m_blobOutbox` are not looked at.
    const bool queued = std::any_of(m_outbox.cbegin(), m_outbox.cend(), [&](const json::Object& op) {
        return op.value(QStringLiteral("uid")).stringOr() == item.uid;
    });
    return queued ? sync::TesraSync::syncing : sync::TesraSync::synced;
}

QCoro::Task<void> WorkerRepo::putHint(QString name, QString value) {
    // Without a key store a hint lasts only as long as this object, in the member its caller has
    // set.
    if (!m_deps.keyStore) co_return;
    try {
        co_await m_deps.keyStore->putHint(std::move(name), std::move(value));
    } catch (const std::exception&) {
        // A hint that could not be written is only shown again.
    }
}

QCoro::Task<void> WorkerRepo::snoozeSyncNudge(qint64 untilSecs) {
    // Set before the write, so the snooze holds at once and also when the write fails.
    m_nudgeSnoozedUntil = untilSecs;
    co_await putHint(QStringLiteral("sync_nudge_snoozed_until"), QString::number(untilSecs));
}

QCoro::Task<void> WorkerRepo::markSecondVaultNoticeDismissed() {
    m_secondVaultNoticeDismissed = true;
    co_await putHint(QStringLiteral("second_vault_notice_dismissed"), QStringLiteral("1"));
}

QCoro::Task<void> WorkerRepo::putOnClipboard(Tesra item) {
    const auto text = textOfItem(item);
    // An item without content goes out as its filename; one with neither leaves the clipboard as
    // it was.
    if (!text || !m_deps.clipboard) co_return;
    const auto alive = m_lifetime.watch();
    bool written = false;
    // Rich text goes together with the plain text, and only while the item still counts it as
    // current.
    if (const auto rich = item.richIfCurrent())
        written = co_await m_deps.clipboard->writeRichToClipboard(*text, *rich);
    else
        written = co_await m_deps.clipboard->writeSensitiveTextToClipboard(*text);
    co_await alive;
    // The toolkit steps in when the bridge reports that it did not write. It receives the plain
    // text only, even for a rich item.
    if (!written && m_deps.toolkit) m_deps.toolkit->setText(*text);
}

QCoro::Task<void> WorkerRepo::putTextOnClipboard(QString text, bool) {
    if (!m_deps.clipboard) co_return;
    const auto alive = m_lifetime.watch();
    // The text is passed without being moved, because the fallback below may still need it.
    const bool written = co_await m_deps.clipboard->writeSensitiveTextToClipboard(text);
    co_await alive;
    if (!written && m_deps.toolkit) m_deps.toolkit->setText(text);
}

} // namespace tesra::repo
