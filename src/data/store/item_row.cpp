#include "data/store/item_row.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "models/tesra_fields.h"
#include "util/memory/freed_memory.h"
#include "util/text/utf8_bytes.h"

#include <QSet>

#include <array>

namespace tesra::store {

using models::Tesra;

qint64 contentHash(QStringView text) {
    // Every step-th byte of the text's UTF-8, read as it is encoded rather than from a copy of it.
    const qint64 n = text::utf8Length(text);
    const qint64 step = std::max<qint64>(1, n / 64);
    quint64 h = quint64(n) & 0x7fffffff;
    qint64 at = 0;
    qint64 next = 0;
    text::forEachUtf8Byte(text, [&](uchar byte) {
        if (at++ != next) return;
        h = (h * 31 + byte) & 0x7fffffff;
        next += step;
    });
    return qint64(h);
}

QStringList jsonList(const std::optional<QString>& column) {
    if (!column || column->isEmpty()) return {};
    const auto decoded = json::tryParse(*column);
    if (!decoded || !decoded->isArray()) return {};
    return decoded->stringListOr();
}

QStringList storedTags(const Tesra& item) {
    QStringList tags;
    QSet<QString> seen;
    for (const QString& tag : item.tags) {
        if (seen.contains(tag)) continue;
        seen.insert(tag);
        tags.append(tag);
    }
    if (item.voice) {
        const QString voiceTag = item.isVoiceNote() ? QStringLiteral("voice-note") : QStringLiteral("dictation");
        if (!seen.contains(voiceTag)) tags.append(voiceTag);
    }
    return tags;
}

namespace item_row {
namespace {

using models::FieldType;
using models::TesraField;

// The store's own written columns, after the fields' ones.
constexpr std::array kStoreWritten{"content_hash", "have_blob"};

QByteArray joined(const QByteArrayList& names) { return names.join(", "); }

QByteArrayList fieldColumns() {
    QByteArrayList names;
    for (const TesraField& field : models::tesraFields())
        names << field.name.toLatin1();
    return names;
}

int columnCount() { return int(models::tesraFields().size()); }

// A column as the field's JSON value, for the field to read as it reads the item JSON; NULL is left out, so the
// field keeps its default. Structured columns go as their JSON text, which those fields read too.
json::Value cellOf(const sql::Statement& row, int column, FieldType type) {
    switch (type) {
    case FieldType::text:
    case FieldType::structured:
        return row.text(column);
    case FieldType::number:
        return row.int64(column);
    case FieldType::flag:
        return row.int64(column) != 0;
    case FieldType::textList:
        return jsonList(row.optText(column));
    }
    return {};
}

// A field's JSON value (absent: NULL) bound as its column holds it.
void bindCell(sql::Statement& statement, int index, FieldType type, const json::Value* value) {
    if (!value || value->isNull()) {
        statement.bind(index, nullptr);
        return;
    }
    switch (type) {
    case FieldType::text:
        statement.bind(index, value->toString());
        return;
    case FieldType::number:
        statement.bind(index, value->toInt());
        return;
    case FieldType::flag:
        statement.bind(index, value->toBool());
        return;
    case FieldType::textList:
    case FieldType::structured:
        statement.bind(index, json::write(*value));
        return;
    }
}

// A UTF-8 character is at most three bytes per UTF-16 unit: this many bytes hold the listed characters whole, and a
// sequence cut at the end of them decodes only after those.
constexpr int kListedHeadBytes = int(3 * models::kListedTextChars + 4);
// The columns stored after a text are reached through every page of it, each read into the connection's cache,
// where it is of no use to later queries: from this size the cache is emptied once the row is read, or the pages
// of a few long copies would take it over and stay with the program.
constexpr qint64 kWalkedTextBytes = qint64(1) << 20;

// The listed form of a text: its first kListedTextChars characters, never half a surrogate pair, in storage of their
// own (a cut string keeps the whole one's).
void cutToListed(std::optional<QString>& text) {
    if (!text || text->size() <= models::kListedTextChars) return;
    qsizetype n = models::kListedTextChars;
    if (text->at(n - 1).isHighSurrogate()) --n;
    text = QString(text->constData(), n);
}

} // namespace

const QByteArray& readColumns() {
    static const QByteArray names = joined(fieldColumns());
    return names;
}

const QByteArray& writtenColumns() {
    static const QByteArray names = [] {
        QByteArrayList all = fieldColumns();
        for (const char* own : kStoreWritten)
            all << own;
        return joined(all);
    }();
    return names;
}

const QByteArray& writtenValues() {
    static const QByteArray values = [] {
        QByteArrayList placeholders;
        for (int i = 1; i <= columnCount() + int(kStoreWritten.size()); ++i)
            placeholders << "?" + QByteArray::number(i);
        return joined(placeholders);
    }();
    return values;
}

void bindWritten(sql::Statement& statement, const Tesra& item, bool haveBlob) {
    json::Object written;
    for (const TesraField& field : models::tesraFields())
        field.write(item, written, field.name);
    // The store holds the automatic tags once each, with a voice item's own tag.
    written.set(QStringLiteral("tags"), storedTags(item));

    // The fields wrote their keys in their own order, leaving out the unset ones.
    const auto& entries = written.entries();
    qsizetype next = 0;
    int index = 1;
    for (const TesraField& field : models::tesraFields()) {
        const bool given = next < entries.size() && entries[next].first == field.name;
        bindCell(statement, index++, field.type, given ? &entries[next++].second : nullptr);
    }
    std::optional<qint64> hash;
    if (item.content) hash = contentHash(*item.content);
    statement.bind(index, hash).bind(index + 1, haveBlob);
}

QByteArray upsertSql(bool asNew) {
    QByteArrayList assignments;
    for (const QByteArray& column : writtenColumns().split(',')) {
        const QByteArray name = column.trimmed();
        if (name == "uid" || (name == "have_blob" && !asNew)) continue;
        if (name == "voice" && !asNew)
            assignments << "voice = COALESCE(excluded.voice, tesras.voice)";
        else
            assignments << name + " = excluded." + name;
    }
    return QByteArray("INSERT INTO tesras(") + writtenColumns() + ") VALUES (" + writtenValues() +
           ") ON CONFLICT(uid) DO UPDATE SET " + assignments.join(", ");
}

QString columns(ItemForm form, const QString& alias) {
    QStringList prefixed;
    for (const QString& column : QString::fromLatin1(readColumns()).split(QStringLiteral(", "))) {
        // A text stored with more bytes than a listed one has characters is left out, and its rowid given for
        // itemFrom to read its beginning; typeof() reads no part of the value.
        if (form == ItemForm::listed && column == u"content")
            prefixed << QStringLiteral("CASE WHEN %1byte_size > %2 AND typeof(%1content) = 'text' THEN NULL ELSE "
                                       "%1content END")
                            .arg(alias)
                            .arg(models::kListedTextChars);
        else
            prefixed << alias + column;
    }
    if (form == ItemForm::listed)
        prefixed << QStringLiteral("CASE WHEN %1byte_size > %2 AND typeof(%1content) = 'text' THEN %1rowid END")
                        .arg(alias)
                        .arg(models::kListedTextChars);
    return prefixed.join(QStringLiteral(", "));
}

Tesra itemFrom(const sql::Statement& row, int first, ItemForm form, sql::Database& db) {
    Tesra item = itemFrom(row, first);
    if (form == ItemForm::whole) return item;
    if (const auto rowId = row.optInt64(first + columnCount())) {
        const auto head = db.readHead("tesras", "content", *rowId, kListedHeadBytes);
        item.content = head ? std::optional<QString>(QString::fromUtf8(head->bytes)) : std::nullopt;
        if (head && head->size >= kWalkedTextBytes) {
            db.releaseCache();
            returnFreedMemorySoon();
        }
    }
    cutToListed(item.content);
    return item;
}

Tesra itemFrom(const sql::Statement& row, int first) {
    const QList<TesraField>& fields = models::tesraFields();
    QList<std::pair<QString, json::Value>> cells;
    cells.reserve(fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        if (!row.isNull(first + i)) cells.emplace_back(fields[i].name, cellOf(row, first + i, fields[i].type));
    }
    const json::Object read(std::move(cells));
    Tesra item;
    for (const TesraField& field : fields) {
        try {
            field.read(read, field.name, item);
        } catch (const std::exception&) {
            // A damaged column must not make the whole item unreadable: its field keeps its default.
        }
    }
    return item;
}

} // namespace item_row

} // namespace tesra::store
