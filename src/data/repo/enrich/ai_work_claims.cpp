/*
 * Asks the account API which items this device should analyse, and hands unfinished ones back. A
 * claim goes out only with a vault key, a device id and a server address; the answer is split into
 * uids granted to this device and levels reached elsewhere, which are written to the store.
 * Failures never reach the caller: a failed claim grants everything, a failed release is dropped.
 */
#include "data/repo/enrich/ai_work_claims.h"

#include "data/repo/enrich/ai_account.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tesra_db.h"
#include "util/json/json_value.h"

#include "data/sync/api/api_client.h"

namespace tesra::repo {

namespace {

QSet<QString> uidsOf(const QList<models::Tesra>& items) {
    QSet<QString> uids;
    for (const models::Tesra& item : items)
        uids.insert(item.uid);
    return uids;
}

} // namespace

AiWorkClaims::AiWorkClaims(AiAccount& account, store::TesraDb& db, sync::ApiClient& api,
                           std::optional<Lifetime::Watch> owner)
    : m_account(account), m_db(db), m_api(api), m_owner(std::move(owner)) {}

QCoro::Task<sync::ApiResponse> AiWorkClaims::post(QUrl url, json::Object body) {
    sync::ApiRequest request =
        sync::ApiRequest{
            .method = "POST", .url = std::move(url), .headers = m_account.requestHeaders(), .deadline = kTimeout}
            .withJson(body);
    co_return co_await m_api.send(std::move(request));
}

QCoro::Task<QSet<QString>> AiWorkClaims::claim(QList<models::Tesra> items, int level) {
    if (items.isEmpty()) co_return QSet<QString>();
    // Built before any early exit, as it is the result of each path that ends without an answer.
    const QSet<QString> all = uidsOf(items);
    const auto deviceId = m_account.deviceId();
    const auto url = m_account.apiUrl(QStringLiteral("/ai/claim"));
    if (!m_account.vaultKeyHeld() || !deviceId || deviceId->isEmpty() || !url) co_return all;

    json::Array entries;
    for (const models::Tesra& item : items) {
        // At level 3 a photo is claimed at 4 and any other item at 3; at level 2 both are claimed
        // at 2.
        const int wanted = item.kind == models::Kind::photo && level == 3 ? 4 : level;
        entries.append(json::Object{{QStringLiteral("uid"), item.uid}, {QStringLiteral("level"), wanted}});
    }
    const json::Object body{{QStringLiteral("items"), entries}};
    // Copied: this object may be gone when the answer comes.
    const std::optional<Lifetime::Watch> owner = m_owner;
    std::optional<json::Object> answer;
    try {
        const sync::ApiResponse response = co_await post(*url, body);
        // Any other status leaves the answer empty, which counts as a failed claim.
        if (response.status == 200) answer = response.object();
    } catch (const std::exception&) {
        // No answer: analyse everything here.
    }
    // Must stand before the store is used below, since the members may be gone by the time the
    // request ends.
    if (owner) co_await *owner;
    if (!answer) co_return all;

    QSet<QString> granted;
    // Once there is an answer, only the uids it lists are granted: an empty or absent list grants
    // none, unlike a failed claim.
    const json::Value grantedList = answer->value(QStringLiteral("granted"));
    if (grantedList.isArray()) {
        for (const json::Value& uid : grantedList.toArray()) {
            if (uid.isString()) granted.insert(uid.toString());
        }
    }
    const json::Value done = answer->value(QStringLiteral("done"));
    if (done.isArray()) {
        store::EnrichmentLevels levels(m_db);
        for (const json::Value& entry : done.toArray()) {
            const json::Value uid = entry.value(QStringLiteral("uid"));
            const json::Value doneLevel = entry.value(QStringLiteral("level"));
            // Raises only, so a lower level from the server does not undo work done here. Entries
            // without a text uid and a numeric level are skipped.
            if (uid.isString() && doneLevel.isNumber())
                levels.raiseEnrichLevel(uid.toString(), int(doneLevel.intOr(0)));
        }
    }
    co_return granted;
}

QCoro::Task<void> AiWorkClaims::release(QSet<QString> uids) {
    const auto url = m_account.apiUrl(QStringLiteral("/ai/release"));
    if (uids.isEmpty() || !m_account.vaultKeyHeld() || !url) co_return;
    json::Array list;
    for (const QString& uid : uids)
        list.append(uid);
    const json::Object body{{QStringLiteral("uids"), list}};
    try {
        // No member is used after this wait, so the owner is not awaited as it is in claim.
        co_await post(*url, body);
    } catch (const std::exception&) {
        // The server lets unfinished claims lapse on its own.
    }
}

} // namespace tesra::repo
