/*
 * Decides which of two AI analyses of an item survives and keeps the survivors in ai_records,
 * whose pushed flag doubles as the upload queue. A write reads the stored row, lets the comparison
 * accept or refuse the new record, fills its gaps from the old one and upserts the result. An
 * upload takes a batch of rows with pushed = 0 and confirms each afterwards, which counts only if
 * the row still equals what was sent. Seeding fills the same table straight from the items, as
 * queued rows.
 */
#include "data/store/ai/ai_record_store.h"

#include "data/sqlite/statement.h"
#include "data/store/blank_text.h"
#include "data/store/item_list.h"
#include "data/store/item_row.h"
#include "data/store/tesra_db.h"
#include "util/json/json_value.h"

namespace tesra::store {
namespace {

using models::AiRecord;

// recordFrom() reads these columns by position, so a change of order or number here must be made
// there too.
constexpr const char* kRecordColumns = "uid, ai_at, ai_level, ai_by, title, tags, ai_text, att_text";
constexpr int kUnappliedLimit = 200;
constexpr int kPushBatch = 25;
// Seeded texts are cut to the byte budget of one record's payload (in characters here).
constexpr int kSeedTextLength = 24'576;

AiRecord recordFrom(const sql::Statement& row) {
    return AiRecord{.uid = row.text(0),
                    .aiAt = row.int64(1),
                    .aiLevel = row.int32(2),
                    .aiBy = row.optText(3),
                    .title = row.optText(4),
                    .tags = jsonList(row.optText(5)),
                    .aiText = row.optText(6),
                    .attText = row.optText(7)};
}

QString authorKey(const std::optional<QString>& author) {
    // Absent sorts after every real id, the same way whichever side lacks it: were it first when incoming and
    // last when stored, two devices holding each other's record would each keep their own.
    return author.value_or(QString(QChar(0xFFFF)));
}

} // namespace

bool aiResultWins(const AiRecord& incoming, const std::optional<AiRecord>& stored) {
    if (!stored) return true;
    if (incoming.aiLevel != stored->aiLevel) return incoming.aiLevel > stored->aiLevel;
    // One author re-analysing at level 3, first at time 100 and then at 200, ends with 200. Two
    // different authors with the same times end with 100, by the next line.
    if (incoming.aiBy && incoming.aiBy == stored->aiBy) return incoming.aiAt >= stored->aiAt;
    if (incoming.aiAt != stored->aiAt) return incoming.aiAt < stored->aiAt;
    return authorKey(incoming.aiBy) < authorKey(stored->aiBy);
}

AiRecordStore::AiRecordStore(TesraDb& store) : m_sql(store.connection()) {}

std::optional<AiRecord> AiRecordStore::aiRecord(const QString& uid) {
    static const QByteArray sql = QByteArray("SELECT ") + kRecordColumns + " FROM ai_records WHERE uid = ?1";
    auto st = m_sql(sql.constData());
    st->bind(1, uid);
    if (!st->step()) return std::nullopt;
    return recordFrom(*st);
}

bool AiRecordStore::putAiRecord(const AiRecord& record, bool queueForPush) {
    const std::optional<AiRecord> stored = aiRecord(record.uid);
    if (!aiResultWins(record, stored)) return false;
    // The gaps are filled only after the comparison, so the merge cannot influence who wins. An
    // empty tag list counts as a gap: a winning record cannot clear stored tags.
    AiRecord merged = record;
    if (stored) {
        if (!merged.title) merged.title = stored->title;
        if (merged.tags.isEmpty()) merged.tags = stored->tags;
        if (!merged.aiText) merged.aiText = stored->aiText;
        if (!merged.attText) merged.attText = stored->attText;
    }
    // An attachment text that is present but comes out empty means "extracted, nothing found": it must not
    // read back as "not extracted yet".
    std::optional<QString> attText;
    if (merged.attText) attText = models::aiTextForWire(merged.attText).value_or(QLatin1String(""));
    // The upsert overwrites pushed as well: a queued analysis that loses to a received record
    // leaves the upload queue, and a new local one re-enters it even if the row had been pushed
    // before.
    m_sql("INSERT INTO ai_records (uid, ai_at, ai_level, ai_by, title, tags, ai_text, att_text, pushed) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT(uid) DO UPDATE SET ai_at = excluded.ai_at, "
          "ai_level = excluded.ai_level, ai_by = excluded.ai_by, title = excluded.title, tags = excluded.tags, "
          "ai_text = excluded.ai_text, att_text = excluded.att_text, pushed = excluded.pushed")
        ->bind(1, merged.uid)
        .bind(2, merged.aiAt)
        .bind(3, merged.aiLevel)
        .bind(4, merged.aiBy)
        .bind(5, merged.title)
        .bind(6, json::write(json::Value(merged.tags)))
        .bind(7, models::aiTextForWire(merged.aiText))
        .bind(8, attText)
        .bind(9, !queueForPush)
        .run();
    return true;
}

QStringList AiRecordStore::aiRecordsUnapplied() {
    // CROSS JOIN keeps the records outermost: SQLite would otherwise walk every item (all of a store's text) to
    // find the few with a record, once per pull.
    auto st = m_sql("SELECT a.uid FROM ai_records a CROSS JOIN tesras t ON t.uid = a.uid "
                    "WHERE t.enrich_level < a.ai_level AND t.held_by IS NULL ORDER BY a.ai_at ASC LIMIT ?1");
    // An item at level 2 with a record of level 4 is listed; once the item itself reaches 4 it
    // drops out, which makes room under the limit for later records.
    st->bind(1, kUnappliedLimit);
    return textsOf(*st);
}

QList<AiRecord> AiRecordStore::aiRecordsNeedingPush() {
    static const QByteArray sql = QByteArray("SELECT ") + kRecordColumns +
                                  " FROM ai_records a WHERE pushed = 0 AND NOT EXISTS (SELECT 1 FROM tesras t "
                                  "WHERE t.uid = a.uid AND t.held_by IS NOT NULL) ORDER BY ai_at ASC LIMIT ?1";
    auto st = m_sql(sql.constData());
    st->bind(1, kPushBatch);
    QList<AiRecord> records;
    while (st->step())
        records.append(recordFrom(*st));
    return records;
}

void AiRecordStore::markPushed(const AiRecord& sent) {
    // Compares the whole record, not just its time, because a merge can change a text alone. A
    // record that no longer exists also differs from `sent` and ends here.
    if (aiRecord(sent.uid) != sent) return;
    m_sql("UPDATE ai_records SET pushed = 1 WHERE uid = ?1")->bind(1, sent.uid).run();
}

namespace {

// The unheld analysed items (level 3 or more) without a record that have something to share.
const QByteArray& seedCondition() {
    // Closes a trim( that the condition below leaves open, giving trim(t.title, char(9, ...)) !=
    // ''. For a NULL column the test yields NULL, which does not count as true, so absent texts
    // need no check of their own.
    static const QByteArray blank = QByteArray(", ") + kBlankChars + ") != ''";
    static const QByteArray condition =
        "t.held_by IS NULL AND t.enrich_level >= 3 AND NOT EXISTS (SELECT 1 FROM ai_records a WHERE a.uid = t.uid) "
        "AND (trim(t.title" +
        blank + " OR COALESCE(t.tags, '') NOT IN ('', '[]') OR (t.kind != 'string' AND trim(t.content" + blank +
        ") OR trim(t.attachment_text" + blank + ")";
    return condition;
}

} // namespace

int AiRecordStore::seedAiRecordsFromTesras(const QString& deviceId) {
    return seedAiRecordsFor(deviceId, aiRecordSeeds());
}

QStringList AiRecordStore::aiRecordSeeds() {
    static const QByteArray sql = "SELECT t.uid FROM tesras t WHERE " + seedCondition();
    auto st = m_sql(sql.constData());
    QStringList uids;
    while (st->step())
        uids.append(st->text(0));
    return uids;
}

// The uids travel as one JSON array in a single parameter, so the SQL text stays the same for any
// number of them and one cached statement serves all calls. The seed condition is repeated because
// an item may have gained a record since the uids were read, and this INSERT has no conflict
// clause to absorb a second row. ai_at takes the item's creation time, so at equal level a seed
// beats another author's later analysis.
int AiRecordStore::seedAiRecordsFor(const QString& deviceId, const QStringList& uids) {
    if (uids.isEmpty()) return 0;
    static const QByteArray sql =
        "INSERT INTO ai_records (uid, ai_at, ai_level, ai_by, title, tags, ai_text, att_text, pushed) "
        "SELECT t.uid, t.created_at, t.enrich_level, ?1, t.title, COALESCE(t.tags, '[]'), "
        "CASE WHEN t.kind != 'string' THEN substr(t.content, 1, ?2) END, substr(t.attachment_text, 1, ?2), 0 "
        "FROM tesras t WHERE t.uid IN (SELECT value FROM json_each(?3)) AND " +
        seedCondition();
    json::Array list;
    for (const QString& uid : uids)
        list.append(uid);
    auto st = m_sql(sql.constData());
    st->bind(1, deviceId).bind(2, kSeedTextLength).bind(3, QString::fromUtf8(json::writeUtf8(list))).run();
    // Counts the rows of the INSERT just run, so no other write may come between the two; uids
    // that no longer qualify are not counted.
    return m_sql.db().changes();
}

} // namespace tesra::store
