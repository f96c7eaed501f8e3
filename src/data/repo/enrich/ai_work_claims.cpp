#include "data/repo/enrich/ai_work_claims.h"

#include "data/repo/enrich/ai_account.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tesra_db.h"
#include "util/json/json_value.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace tesra::repo {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, DeleteLater>;

QSet<QString> uidsOf(const QList<models::Tesra>& items) {
    QSet<QString> uids;
    for (const models::Tesra& item : items)
        uids.insert(item.uid);
    return uids;
}

} // namespace

AiWorkClaims::AiWorkClaims(AiAccount& account, store::TesraDb& db, QNetworkAccessManager& network)
    : m_account(account), m_db(db), m_network(network) {}

QNetworkReply* AiWorkClaims::post(const QUrl& url, const json::Object& body) {
    QNetworkRequest request(url);
    const auto headers = m_account.requestHeaders();
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(int(std::chrono::milliseconds(kTimeout).count()));
    return m_network.post(request, json::writeUtf8(body));
}

QCoro::Task<QSet<QString>> AiWorkClaims::claim(QList<models::Tesra> items, int level) {
    if (items.isEmpty()) co_return QSet<QString>();
    const QSet<QString> all = uidsOf(items);
    const auto deviceId = m_account.deviceId();
    const auto url = m_account.apiUrl(QStringLiteral("/ai/claim"));
    if (!m_account.vaultKeyHeld() || !deviceId || deviceId->isEmpty() || !url) co_return all;

    json::Array entries;
    for (const models::Tesra& item : items) {
        const int wanted = item.kind == models::Kind::photo && level == 3 ? 4 : level;
        entries.append(json::Object{{QStringLiteral("uid"), item.uid}, {QStringLiteral("level"), wanted}});
    }
    const json::Object body{{QStringLiteral("items"), entries}};
    ReplyPtr reply{post(*url, body)};
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) co_return all;
    const auto answer = json::tryParse(reply->readAll());
    if (!answer || !answer->isObject()) co_return all;

    QSet<QString> granted;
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
    ReplyPtr reply{post(*url, body)};
    co_await reply.get();
}

} // namespace tesra::repo
