#pragma once

#include "data/store/cached_statements.h"
#include "models/ai_record.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::store {

class TesraDb;

// Whether `incoming` replaces `stored` as the item's AI record. Every device decides the same way for the
// same two records, so they converge: the higher level wins; at the same level a device's own newer (or
// equally old) analysis replaces its older one, and between devices the earlier analysis stays; at the same
// time the author id that sorts first wins, an absent author sorting last on either side. A full tie keeps
// the stored record.
[[nodiscard]] bool aiResultWins(const models::AiRecord& incoming, const std::optional<models::AiRecord>& stored);

// The AI record of each item: the last accepted analysis, which devices exchange through sync.
class AiRecordStore {
public:
    // The store must outlive this object and stay where it is.
    explicit AiRecordStore(TesraDb& store);

    [[nodiscard]] std::optional<models::AiRecord> aiRecord(const QString& uid);
    // Stores the record when it wins over the stored one, keeping the stored title, tags, text and attachment
    // text where the record has none. `queueForPush` marks a record this device made while a vault is bound;
    // received records, and records made without a vault, are stored as already pushed. Returns whether it
    // stored.
    bool putAiRecord(const models::AiRecord& record, bool queueForPush);
    // Unheld items whose record reached a higher level than the item itself, oldest record first (at most
    // 200).
    [[nodiscard]] QStringList aiRecordsUnapplied();
    // The 25 oldest records waiting for upload. Records of held items stay out: they belong to another
    // account.
    [[nodiscard]] QList<models::AiRecord> aiRecordsNeedingPush();
    // Marks the record pushed unless it changed since `sent` was read from here (a later analysis, its
    // attachment text published while the push was out): the changed record waits for its own push.
    void markPushed(const models::AiRecord& sent);
    // Creates a record, authored by `deviceId`, for every unheld analysed item (level 3 or more) that has none
    // and has something to share. Returns the number created.
    int seedAiRecordsFromTesras(const QString& deviceId);
    // The same in two steps, so that a writer that must give way to others holds the store only for short writes:
    // the uids of the items that want a record, found by a read of every item, then the records of some of those
    // (each checked again).
    [[nodiscard]] QStringList aiRecordSeeds();
    int seedAiRecordsFor(const QString& deviceId, const QStringList& uids);

private:
    CachedStatements m_sql;
};

} // namespace tesra::store
