#pragma once

#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QByteArray>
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

// An item row holds one column per field of the item (models::tesraFields(), named alike), so a new field is
// read and written with its column; beside them the store keeps columns of its own.

// The columns every item read selects, one per field in the fields' order, which is the order itemFrom reads them.
[[nodiscard]] const QByteArray& readColumns();

// How a read hands items over: whole, or as a result list holds them, the text cut to its first
// models::kListedTextChars characters.
enum class ItemForm { whole, listed };

// The columns of readColumns (listed, with the content of a long text left to itemFrom), each prefixed with `alias`
// ("r." for a join).
[[nodiscard]] QString columns(ItemForm form, const QString& alias = {});

// The written columns: the read ones, then the store's content_hash and have_blob; bound as ?1 to ?n by
// bindWritten, in the placeholders of writtenValues.
[[nodiscard]] const QByteArray& writtenColumns();
[[nodiscard]] const QByteArray& writtenValues();

void bindWritten(sql::Statement& statement, const models::Tesra& item, bool haveBlob);

// An insert of the written columns that updates the row of a known uid in place, keeping its rowid and
// every column it does not write. `asNew` also replaces have_blob and voice as a fresh row would have them;
// otherwise have_blob stays as first written and a missing voice keeps the stored one.
[[nodiscard]] QByteArray upsertSql(bool asNew);

// The item of a row selected with readColumns starting at column `first`. Never fails on NULL or malformed
// columns: each such field keeps its default (lists read as empty).
[[nodiscard]] models::Tesra itemFrom(const sql::Statement& row, int first = 0);
// The item of a row selected with columns(form) starting at column `first`; listed, the text of a long copy is
// read on `db` as its first bytes alone, since SQLite reads every page of a value before it hands any of it over.
[[nodiscard]] models::Tesra itemFrom(const sql::Statement& row, int first, ItemForm form, sql::Database& db);

} // namespace item_row

} // namespace tesra::store
