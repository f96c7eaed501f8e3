#include "data/sync/ai/ai_exchange.h"

#include "crypto/background.h"
#include "crypto/tesra_crypto.h"
#include "data/store/ai/ai_record_store.h"
#include "data/store/ai/attachment_text_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tags/tag_edits.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/account_view.h"
#include "data/sync/engine/pulled_writes.h"
#include "data/sync/engine/sync_files.h"
#include "data/sync/engine/sync_health.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/engine/sync_link.h"
#include "data/sync/jobs/sync_jobs.h"
#include "data/sync/pull/pull_pass.h"
#include "data/sync/pull/pull_reach.h"
#include "data/sync/push/item_envelope.h"
#include "models/ai_merge.h"
#include "models/ai_record.h"
#include "models/json_fields.h"

#include <algorithm>

namespace tesra::sync {

using namespace std::chrono_literals;

QCoro::Task<bool> AiExchange::pull(qint64 since, PullPass& pass) {
    if (!m_ctx.link.store() || !m_ctx.link.masterKey()) co_return false;
    const auto alive = m_ctx.alive;
    SyncCursors& cursors = m_ctx.files.cursors();
    qint64 largest = since;
    std::optional<QString> cursor;
    std::optional<qint64> began;
    bool changed = false;
    for (;;) {
        QueryItems query{{QStringLiteral("since"), QString::number(since)},
                         {QStringLiteral("limit"), QStringLiteral("500")}};
        if (cursor) query.append({QStringLiteral("cursor"), *cursor});
        ApiRequest pageRequest = m_ctx.link.request("GET", QStringLiteral("/ai"), 30s, query);
        std::optional<ApiResponse> answer;
        try {
            answer = co_await m_ctx.api.send(std::move(pageRequest));
        } catch (const std::exception&) {
        }
        if (alive.expired()) co_return changed;
        if (!answer) {
            m_ctx.health.serverFailed();
            co_return changed;
        }
        // A refused page is not an offline condition: the records wait for the next pass.
        if (answer->status != 200) co_return changed;
        if (!began) began = answer->serverTimeSecs().value_or(0);
        const auto body = answer->object();
        const json::Value items = body ? body->value(QStringLiteral("items")) : json::Value();
        const json::Value next = body ? body->value(QStringLiteral("next_cursor")) : json::Value();
        if (!items.isArray() || !(next.isString() || next.isNull())) {
            m_ctx.health.serverFailed();
            co_return changed;
        }
        QList<json::Object> envelopes;
        for (const json::Value& item : items.toArray()) {
            if (item.isObject()) envelopes.append(item.toObject());
        }
        const crypto::SecretBytes* key = m_ctx.link.masterKey();
        if (!key) co_return changed;
        const QHash<QString, json::Object> opened = co_await openAiEnvelopes(*key, envelopes);
        if (alive.expired()) co_return changed;
        store::TesraDb* db = m_ctx.link.store();
        if (!db) co_return changed;
        store::AiRecordStore records(*db);
        for (const json::Object& envelope : envelopes) {
            const auto payload = opened.constFind(envelope.value(QStringLiteral("uid")).stringOr());
            if (payload == opened.constEnd()) continue;
            // Only a record that opened moves the cursor, and never past what this clock can vouch for.
            const auto at = models::wholeNumber(envelope.value(QStringLiteral("ai_at")));
            if (at) largest = std::max(largest, std::min(*at, m_reach.ceiling()));
            try {
                const models::AiRecord record = models::AiRecord::fromWire(envelope, *payload);
                // Received records are stored as pushed, so they are not sent back.
                const auto before = records.aiRecord(record.uid);
                if (!records.putAiRecord(record, false)) continue;
                const auto stored = records.aiRecord(record.uid);
                // The newest record is listed again by the next pass (the cursor is one second before it): only one
                // that changed what is stored is news.
                if (stored != before) {
                    pass.wroteFromElsewhere(ListKind::aiRecords, at.value_or(record.aiAt));
                    ++pass.seen;
                }
                if (stored && apply(*db, *stored)) changed = true;
            } catch (const json::TypeError&) {
                // A record of the wrong shape is skipped like one that does not open.
            }
        }
        if (next.isString()) {
            cursor = next.toString();
            continue;
        }
        if (largest - 1 > cursors.ai) cursors.ai = largest - 1;
        pass.listedAt[int(ListKind::aiRecords)] = *began;
        co_return changed;
    }
}

bool AiExchange::applyPending(store::TesraDb& db) {
    store::AiRecordStore records(db);
    bool changed = false;
    for (const QString& uid : records.aiRecordsUnapplied()) {
        if (const auto record = records.aiRecord(uid); record && apply(db, *record)) changed = true;
    }
    return changed;
}

bool AiExchange::apply(store::TesraDb& db, const models::AiRecord& record) {
    const auto item = db.getByUid(record.uid);
    if (!item) return false; // it waits for its item
    const QStringList suppressedList = store::TagEdits(db).suppressedTags(record.uid);
    const QSet<QString> suppressed(suppressedList.begin(), suppressedList.end());
    const models::AiMerge merged = models::mergeAiRecord(*item, record, suppressed);
    const bool attachmentChanged =
        record.attText && store::AttachmentTextStore(db).applyAttachmentText(record.uid, *record.attText);
    // Only the number of tags counts, not which ones: the same count of different tags is left as it is.
    const bool itemChanged =
        merged.tags.size() != item->tags.size() || merged.title != item->title || merged.content != item->content;
    if (itemChanged) {
        // Its updated time stays, so the merge is not sent back as an item push.
        db.upsert(item->copyWith({.content = merged.content, .tags = merged.tags, .title = merged.title}));
    }
    store::EnrichmentLevels(db).raiseEnrichLevel(record.uid, record.aiLevel);
    return itemChanged || attachmentChanged;
}

QCoro::Task<void> AiExchange::push() {
    store::TesraDb* db = m_ctx.link.store();
    if (!db || !m_ctx.link.masterKey()) co_return;
    const auto alive = m_ctx.alive;
    co_await converge();
    if (alive.expired()) co_return;
    db = m_ctx.link.store();
    if (!db || !m_ctx.link.masterKey()) co_return;
    const QList<models::AiRecord> waiting = store::AiRecordStore(*db).aiRecordsNeedingPush();
    for (const models::AiRecord& record : waiting) {
        const crypto::SecretBytes* key = m_ctx.link.masterKey();
        if (!key) co_return;
        std::optional<ApiResponse> answer;
        try {
            const json::Object sealed = crypto::TesraCrypto::sealAiPayloadSync(*key, record.uid, record.toPayload());
            ApiRequest put = m_ctx.link.request("PUT", QStringLiteral("/ai/") + pathSegment(record.uid), 10s)
                                 .withJson(aiEnvelope(record, sealed));
            answer = co_await m_ctx.api.send(std::move(put));
        } catch (const std::exception&) {
        }
        if (alive.expired()) co_return;
        if (!answer) {
            m_ctx.health.serverFailed();
            co_return;
        }
        db = m_ctx.link.store();
        if (!db) co_return;
        if (answer->isSuccess()) {
            store::AiRecordStore(*db).markPushed(record);
            ++m_ctx.view.aiPushed;
            m_ctx.health.serverAnswered();
        } else if (answer->status == 400 || answer->status == 402 || answer->status == 409 || answer->status == 413) {
            // The server will never take it; it goes again only when the record changes.
            store::AiRecordStore(*db).markPushed(record);
        } else {
            co_return;
        }
    }
}

QCoro::Task<void> AiExchange::converge() {
    store::TesraDb* db = m_ctx.link.store();
    if (!db || m_ctx.host.aiRecordsConverged()) co_return;
    m_ctx.host.markAiRecordsConverged();
    const auto alive = m_ctx.alive;
    // On the pulled writer: after a first pull the read of every item held the event loop for a tenth of a second.
    try {
        (void)co_await crypto::awaitBackground(
            m_ctx.writes.writer(*db).seedAiRecords(m_ctx.host.syncDeviceId().value_or(QString())));
    } catch (const std::exception&) {
        // Once only, by design: items labelled before records existed stay without one.
    }
    if (alive.expired() || m_ctx.writes.passRunning()) co_return;
    // A pull closes the writer's connection when it ends; without one under way this does.
    try {
        co_await m_ctx.writes.finish();
    } catch (const std::exception&) {
        // The next pull's end closes it.
    }
}

} // namespace tesra::sync
