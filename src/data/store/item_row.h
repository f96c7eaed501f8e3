#pragma once

#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QString>
#include <QStringList>

namespace tesra::sql {
class Database;
class Statement;
} // namespace tesra::sql

namespace tesra::store {

// The 31-bit sampled hash of a text's UTF-8 bytes: every byte of short texts, 64 to 96 evenly spaced bytes
// of longer ones, so the duplicate check on capture costs the same for a word and for a book. Equal hashes
// do not mean equal texts.
[[nodiscard]] qint64 contentHash(QStringView text);

// A list column (tags, user tags, suppressed tags): the texts of a JSON list; NULL, empty or malformed
// values read as an empty list.
[[nodiscard]] QStringList jsonList(const std::optional<QString>& column);

// The automatic tags as stored: exact repeats dropped, and a voice item's "voice-note" or "dictation" tag
// added when missing.
[[nodiscard]] QStringList storedTags(const models::Tesra& item);

namespace item_row {

// The columns every item read selects, in the order itemFrom reads them.
inline constexpr const char* kColumns =
    "uid, created_at, updated_at, kind, source, promoted, byte_size, device, mime, filename, blob_key, tags, "
    "user_tags, title, note, content, preview, attachments, rich, voice, unknown_payload";

// How a read hands items over: whole, or as a result list holds them, the text cut to its first
// models::kListedTextChars characters.
enum class ItemForm { whole, listed };

// The columns of kColumns (listed, with the content of a long text left to itemFrom), each prefixed with `alias` ("r."
// for a join).
[[nodiscard]] QString columns(ItemForm form, const QString& alias = {});

// The 23 written columns, bound as ?1 to ?23 by bindWritten.
inline constexpr const char* kWrittenColumns =
    "uid, created_at, updated_at, kind, source, promoted, byte_size, device, mime, filename, blob_key, "
    "content_hash, have_blob, tags, user_tags, title, note, content, preview, attachments, rich, voice, "
    "unknown_payload";
inline constexpr const char* kWrittenValues =
    "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23";

void bindWritten(sql::Statement& statement, const models::Tesra& item, bool haveBlob);

// An insert of the written columns that updates the row of a known uid in place, keeping its rowid and
// every column it does not write. `asNew` also replaces have_blob and voice as a fresh row would have them;
// otherwise have_blob stays as first written and a missing voice keeps the stored one.
[[nodiscard]] QByteArray upsertSql(bool asNew);

// The item of a row selected with kColumns starting at column `first`. Never fails on NULL or malformed
// columns: lists read as empty, and kind, source, promoted and size fall back to their defaults.
[[nodiscard]] models::Tesra itemFrom(const sql::Statement& row, int first = 0);
// The item of a row selected with columns(form) starting at column `first`; listed, the text of a long copy is
// read on `db` as its first bytes alone, since SQLite reads every page of a value before it hands any of it over.
[[nodiscard]] models::Tesra itemFrom(const sql::Statement& row, int first, ItemForm form, sql::Database& db);

} // namespace item_row

} // namespace tesra::store
