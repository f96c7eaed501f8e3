// Rows kept per item on this device only: copy context, rich body, use memory and reminders.
#include "data/store/tesra_db.h"

#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "util/json/json_value.h"

#include <cmath>

namespace tesra::store {
namespace {

// Use counts halve every 30 days without use.
constexpr double kUseHalfLifeSeconds = 2'592'000.0;

// Reads columns by position, so each query passed in must select id, tesra_uid, remind_at and note
// in that order. No matching row gives an empty list.
QList<models::Reminder> remindersFrom(sql::Statement& st) {
    QList<models::Reminder> reminders;
    while (st.step())
        reminders.append({st.int64(0), st.text(1), st.int64(2), st.optText(3)});
    return reminders;
}

} // namespace

// Keeps one row per uid: a second capture replaces every column, so a context without a title or
// url clears the earlier one rather than keeping it.
void TesraDb::setCopyContext(const QString& uid, const models::CopyContext& context, qint64 time) {
    statement("INSERT INTO copy_context(uid, title, url, before_text, after_text, captured_at) "
              "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT(uid) DO UPDATE SET title = excluded.title, "
              "url = excluded.url, before_text = excluded.before_text, after_text = excluded.after_text, "
              "captured_at = excluded.captured_at")
        ->bind(1, uid)
        .bind(2, context.title)
        .bind(3, context.url)
        .bind(4, context.before)
        .bind(5, context.after)
        .bind(6, time)
        .run();
}

std::optional<models::CopyContext> TesraDb::copyContextOf(const QString& uid) {
    auto st = statement("SELECT title, url, before_text, after_text FROM copy_context WHERE uid = ?1");
    st->bind(1, uid);
    if (!st->step()) return std::nullopt;
    return models::CopyContext{
        .title = st->optText(0), .url = st->optText(1), .before = st->text(2), .after = st->text(3)};
}

void TesraDb::deleteCopyContext(const QString& uid) {
    statement("DELETE FROM copy_context WHERE uid = ?1")->bind(1, uid).run();
}

void TesraDb::clearCopyContext() { statement("DELETE FROM copy_context")->run(); }

// Reads the row first because the stored size depends on its other columns: content and voice feed
// the size, and a non-null blob_key marks a file. An unknown uid returns before anything is
// written.
void TesraDb::setRich(const QString& uid, const models::RichBody& rich) {
    std::optional<QString> content;
    std::optional<json::Object> voice;
    bool hasBlob = false;
    {
        auto st = statement("SELECT content, blob_key, voice FROM tesras WHERE uid = ?1");
        st->bind(1, uid);
        if (!st->step()) return;
        content = st->optText(0);
        hasBlob = !st->isNull(1);
        if (const auto stored = st->optText(2)) voice = models::voiceFrom(json::Value(*stored));
    }
    const QString richJson = json::write(json::Value(rich.toJson()));
    // A text item's size always counts its rich flavours; a file's size is its file's.
    if (!hasBlob && content) {
        // The rich body and the size that counts it change in one UPDATE, so neither is stored
        // without the other. A row with a blob or with NULL content takes the other branch and
        // keeps its byte_size.
        statement("UPDATE tesras SET rich = ?2, byte_size = ?3 WHERE uid = ?1")
            ->bind(1, uid)
            .bind(2, richJson)
            .bind(3, models::textByteSize(*content, rich, voice))
            .run();
    } else {
        statement("UPDATE tesras SET rich = ?2 WHERE uid = ?1")->bind(1, uid).bind(2, richJson).run();
    }
}

// A missing row and a row without a rich body give the same empty answer.
std::optional<models::RichBody> TesraDb::richOf(const QString& uid) {
    auto st = statement("SELECT rich FROM tesras WHERE uid = ?1");
    st->bind(1, uid);
    if (!st->step()) return std::nullopt;
    const auto stored = st->optText(0);
    if (!stored) return std::nullopt;
    return models::RichBody::fromJson(json::Value(*stored));
}

// The stored count is the value as of last_used_at; decay is applied only here, when the next use
// arrives. A count of 4 last used 2,592,000 seconds ago decays to 2 and is stored as 3. Anything
// comparing counts between items has to account for last_used_at too. The time is in seconds, to
// match the half-life.
void TesraDb::recordUse(const QString& uid, qint64 now) {
    double count = 0;
    std::optional<qint64> lastUsedAt;
    {
        auto st = statement("SELECT use_count, last_used_at FROM tesras WHERE uid = ?1");
        st->bind(1, uid);
        if (!st->step()) return;
        count = st->optReal(0).value_or(0.0);
        lastUsedAt = st->optInt64(1);
    }
    double decayed = 0;
    // A count without a time cannot be decayed, so it is dropped and this use is stored as 1.
    if (count > 0 && lastUsedAt) {
        // A clock that moved back must not inflate the count: no elapsed time, no decay.
        decayed = now > *lastUsedAt ? count * std::exp2(-double(now - *lastUsedAt) / kUseHalfLifeSeconds) : count;
    }
    // The time is written even when the clock moved back, so the next decay is measured from this
    // earlier moment.
    statement("UPDATE tesras SET use_count = ?2, last_used_at = ?3 WHERE uid = ?1")
        ->bind(1, uid)
        .bind(2, decayed + 1)
        .bind(3, now)
        .run();
}

// The items stay and only their use columns are reset, in one transaction with both memory tables.
// Count and time are cleared together, so the next recordUse starts again at 1.
void TesraDb::clearPersonalMemory() {
    sql::Transaction tx(m_db);
    statement("DELETE FROM query_memory")->run();
    statement("DELETE FROM context_memory")->run();
    statement("UPDATE tesras SET use_count = 0, last_used_at = NULL")->run();
    tx.commit();
}

// Times here are milliseconds, unlike the seconds of recordUse. Nothing makes a uid unique in this
// table, so a second call adds a second reminder.
qint64 TesraDb::addReminder(const QString& uid, qint64 remindAtMs) {
    statement("INSERT INTO reminders(tesra_uid, remind_at, note, fired) VALUES (?1, ?2, NULL, 0)")
        ->bind(1, uid)
        .bind(2, remindAtMs)
        .run();
    // The id column is the table's INTEGER PRIMARY KEY and so its rowid; it must be read before
    // another insert on this connection.
    return m_db.lastInsertRowId();
}

QList<models::Reminder> TesraDb::remindersFor(const QString& uid) {
    auto st = statement("SELECT id, tesra_uid, remind_at, note FROM reminders WHERE tesra_uid = ?1 AND fired = 0 "
                        "ORDER BY remind_at ASC");
    st->bind(1, uid);
    return remindersFrom(*st);
}

// A reminder due exactly now is included. The same rows come back on every call until
// markReminderFired or clearReminder takes them out.
QList<models::Reminder> TesraDb::dueReminders(qint64 nowMs) {
    auto st = statement("SELECT id, tesra_uid, remind_at, note FROM reminders WHERE fired = 0 AND remind_at <= ?1 "
                        "ORDER BY remind_at ASC");
    st->bind(1, nowMs);
    return remindersFrom(*st);
}

void TesraDb::clearReminder(qint64 id) { statement("DELETE FROM reminders WHERE id = ?1")->bind(1, id).run(); }

// Keeps the row, unlike clearReminder, but both reminder queries filter on fired = 0 and no longer
// return it.
void TesraDb::markReminderFired(qint64 id) {
    statement("UPDATE reminders SET fired = 1 WHERE id = ?1")->bind(1, id).run();
}

} // namespace tesra::store
