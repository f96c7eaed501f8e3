// AI records: this device's analyses go out at the end of every flush; other devices' come in page by page
// under their own cursor at the end of every pull and are merged into their items.
#include "data/sync/engine/sync_engine.h"

#include "crypto/background.h"
#include "crypto/tesra_crypto.h"
#include "data/store/ai/ai_record_store.h"
#include "data/store/ai/attachment_text_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tags/tag_edits.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/item_envelope.h"
#include "data/sync/engine/pulled_writer.h"
#include "data/sync/engine/sync_host.h"
#include "data/sync/jobs/sync_jobs.h"
#include "models/ai_merge.h"
#include "models/json_fields.h"
#include "util/time/clock.h"

namespace tesra::sync {

using namespace std::chrono_literals;

QCoro::Task<bool> SyncEngine::pullAiRecords(bool fullWalk) {
    if (!store() || !m_masterKey) co_return false;
    const auto alive = lifetime();
    const qint64 since = overlapped(m_cursors.ai, fullWalk);
    qint64 largest = since;
    std::optional<QString> cursor;
    bool changed = false;
    for (;;) {
        QueryItems query{{QStringLiteral("since"), QString::number(since)},
                         {QStringLiteral("limit"), QStringLiteral("500")}};
        if (cursor) query.append({QStringLiteral("cursor"), *cursor});
        ApiRequest pageRequest = request("GET", QStringLiteral("/ai"), 30s, query);
        std::optional<ApiResponse> answer;
        try {
            answer = co_await m_ctx.api.send(std::move(pageRequest));
        } catch (const std::exception&) {
        }
        if (alive.expired()) co_return changed;
        if (!answer) {
            reportOffline();
            co_return changed;
        }
        // A refused page is not an offline condition: the records wait for the next pass.
        if (answer->status != 200) co_return changed;
        const auto body = answer->object();
        const json::Value items = body ? body->value(QStringLiteral("items")) : json::Value();
        const json::Value next = body ? body->value(QStringLiteral("next_cursor")) : json::Value();
        if (!items.isArray() || !(next.isString() || next.isNull())) {
            reportOffline();
            co_return changed;
        }
        QList<json::Object> envelopes;
        for (const json::Value& item : items.toArray()) {
            if (item.isObject()) envelopes.append(item.toObject());
        }
        const QHash<QString, json::Object> opened = co_await openAiEnvelopes(*m_masterKey, envelopes);
        if (alive.expired()) co_return changed;
        store::TesraDb* db = store();
        if (!db) co_return changed;
        store::AiRecordStore records(*db);
        for (const json::Object& envelope : envelopes) {
            const auto payload = opened.constFind(envelope.value(QStringLiteral("uid")).stringOr());
            if (payload == opened.constEnd()) continue;
            // Only a record that opened moves the cursor, and never past what this clock can vouch for.
            if (const auto at = models::wholeNumber(envelope.value(QStringLiteral("ai_at"))))
                largest = std::max(largest, std::min(*at, cursorCeiling()));
            try {
                const models::AiRecord record = models::AiRecord::fromWire(envelope, *payload);
                // Received records are stored as pushed, so they are not sent back.
                if (!records.putAiRecord(record, false)) continue;
                const auto stored = records.aiRecord(record.uid);
                if (stored && applyAiRecord(*db, *stored)) changed = true;
            } catch (const json::TypeError&) {
                // A record of the wrong shape is skipped like one that does not open.
            }
        }
        if (next.isString()) {
            cursor = next.toString();
            continue;
        }
        if (largest - 1 > m_cursors.ai) m_cursors.ai = largest - 1;
        co_return changed;
    }
}

bool SyncEngine::applyPendingAiRecords(store::TesraDb& db) {
    store::AiRecordStore records(db);
    bool changed = false;
    for (const QString& uid : records.aiRecordsUnapplied()) {
        if (const auto record = records.aiRecord(uid); record && applyAiRecord(db, *record)) changed = true;
    }
    return changed;
}

bool SyncEngine::applyAiRecord(store::TesraDb& db, const models::AiRecord& record) {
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

QCoro::Task<void> SyncEngine::pushAiRecords() {
    store::TesraDb* db = store();
    if (!db || !m_masterKey) co_return;
    const auto alive = lifetime();
    co_await convergeAiRecords();
    if (alive.expired()) co_return;
    db = store();
    if (!db || !m_masterKey) co_return;
    const QList<models::AiRecord> waiting = store::AiRecordStore(*db).aiRecordsNeedingPush();
    for (const models::AiRecord& record : waiting) {
        if (!m_masterKey) co_return;
        std::optional<ApiResponse> answer;
        try {
            const json::Object sealed =
                crypto::TesraCrypto::sealAiPayloadSync(*m_masterKey, record.uid, record.toPayload());
            ApiRequest put = request("PUT", QStringLiteral("/ai/") + pathSegment(record.uid), 10s)
                                 .withJson(aiEnvelope(record, sealed));
            answer = co_await m_ctx.api.send(std::move(put));
        } catch (const std::exception&) {
        }
        if (alive.expired()) co_return;
        if (!answer) {
            reportOffline();
            co_return;
        }
        db = store();
        if (!db) co_return;
        if (answer->isSuccess()) {
            store::AiRecordStore(*db).markPushed(record);
            m_aiPushed = true;
            reportOnline();
        } else if (answer->status == 400 || answer->status == 402 || answer->status == 409 || answer->status == 413) {
            // The server will never take it; it goes again only when the record changes.
            store::AiRecordStore(*db).markPushed(record);
        } else {
            co_return;
        }
    }
}

QCoro::Task<void> SyncEngine::convergeAiRecords() {
    store::TesraDb* db = store();
    if (!db || m_ctx.host.aiRecordsConverged()) co_return;
    m_ctx.host.markAiRecordsConverged();
    const auto alive = lifetime();
    // On the pulled writer: after a first pull the read of every item held the event loop for a tenth of a second.
    try {
        (void)co_await crypto::awaitBackground(
            pulledWriter(*db).seedAiRecords(m_ctx.host.syncDeviceId().value_or(QString())));
    } catch (const std::exception&) {
        // Once only, by design: items labelled before records existed stay without one.
    }
    if (alive.expired() || m_pulling) co_return;
    // A pull closes the writer's connection when it ends; without one under way this does.
    try {
        co_await finishPulledWrites();
    } catch (const std::exception&) {
        // The next pull's end closes it.
    }
}

} // namespace tesra::sync
