#include "data/store/item_row.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "util/memory/freed_memory.h"

#include <QSet>

namespace tesra::store {

using models::Tesra;

qint64 contentHash(QStringView text) {
    const QByteArray bytes = text.toUtf8();
    const qsizetype n = bytes.size();
    const qsizetype step = std::max<qsizetype>(1, n / 64);
    quint64 h = quint64(n) & 0x7fffffff;
    for (qsizetype i = 0; i < n; i += step)
        h = (h * 31 + quint8(bytes[i])) & 0x7fffffff;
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

std::optional<QString> jsonText(const std::optional<json::Value>& value) {
    if (!value) return std::nullopt;
    return json::write(*value);
}

constexpr int kColumnCount = [] {
    int n = 1;
    for (const char* c = kColumns; *c; ++c)
        n += *c == ',';
    return n;
}();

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

QList<models::Attachment> attachmentsFrom(const std::optional<QString>& column) {
    if (!column) return {};
    try {
        return models::Attachment::listFrom(json::Value(*column));
    } catch (const std::exception&) {
        // A damaged column must not make the whole item unreadable.
        return {};
    }
}

// A JSON object column; NULL or anything else reads as an empty object, so a damaged column costs only itself.
json::Object objectFrom(const std::optional<QString>& column) {
    if (!column) return {};
    const auto decoded = json::tryParse(*column);
    return decoded && decoded->isObject() ? decoded->toObject() : json::Object();
}

} // namespace

void bindWritten(sql::Statement& statement, const Tesra& item, bool haveBlob) {
    std::optional<json::Value> attachments;
    if (!item.attachments.isEmpty()) attachments = json::Value(models::Attachment::listToJson(item.attachments));
    std::optional<json::Value> rich;
    if (item.rich) rich = json::Value(item.rich->toJson());
    std::optional<json::Value> voice;
    if (item.voice) voice = json::Value(*item.voice);
    std::optional<qint64> hash;
    if (item.content) hash = contentHash(*item.content);
    // NULL for the many items without one: the column costs nothing then.
    std::optional<json::Value> unknownPayload;
    if (!item.unknownPayload.isEmpty()) unknownPayload = json::Value(item.unknownPayload);

    statement.bind(1, item.uid)
        .bind(2, item.createdAt)
        .bind(3, item.updatedAt)
        .bind(4, models::kindName(item.kind))
        .bind(5, models::sourceName(item.source))
        .bind(6, item.promoted)
        .bind(7, item.byteSize)
        .bind(8, item.device)
        .bind(9, item.mime)
        .bind(10, item.filename)
        .bind(11, item.blobKey)
        .bind(12, hash)
        .bind(13, haveBlob)
        .bind(14, json::write(json::Value(storedTags(item))))
        .bind(15, json::write(json::Value(item.userTags)))
        .bind(16, item.title)
        .bind(17, item.note)
        .bind(18, item.content)
        .bind(19, item.preview)
        .bind(20, jsonText(attachments))
        .bind(21, jsonText(rich))
        .bind(22, jsonText(voice))
        .bind(23, jsonText(unknownPayload));
}

QByteArray upsertSql(bool asNew) {
    QByteArrayList assignments;
    for (const QByteArray& column : QByteArray(kWrittenColumns).split(',')) {
        const QByteArray name = column.trimmed();
        if (name == "uid" || (name == "have_blob" && !asNew)) continue;
        if (name == "voice" && !asNew)
            assignments << "voice = COALESCE(excluded.voice, tesras.voice)";
        else
            assignments << name + " = excluded." + name;
    }
    return QByteArray("INSERT INTO tesras(") + kWrittenColumns + ") VALUES (" + kWrittenValues +
           ") ON CONFLICT(uid) DO UPDATE SET " + assignments.join(", ");
}

QString columns(ItemForm form, const QString& alias) {
    QStringList prefixed;
    for (const QString& column : QString::fromLatin1(kColumns).split(QStringLiteral(", "))) {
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
    if (const auto rowId = row.optInt64(first + kColumnCount)) {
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
    int c = first;
    Tesra item;
    item.uid = row.text(c++);
    item.createdAt = row.int64(c++);
    item.updatedAt = row.int64(c++);
    const auto kind = row.optText(c++);
    item.kind = kind ? models::kindFromStr(*kind) : models::Kind::string;
    const auto source = row.optText(c++);
    item.source = source ? models::sourceFromStr(*source) : models::Source::clipboard;
    item.promoted = !row.isNull(c) && row.int64(c) != 0;
    ++c;
    item.byteSize = row.int64(c++); // NULL reads as 0
    item.device = row.optText(c++);
    item.mime = row.optText(c++);
    item.filename = row.optText(c++);
    item.blobKey = row.optText(c++);
    item.tags = jsonList(row.optText(c++));
    item.userTags = jsonList(row.optText(c++));
    item.title = row.optText(c++);
    item.note = row.optText(c++);
    item.content = row.optText(c++);
    item.preview = row.optText(c++);
    item.attachments = attachmentsFrom(row.optText(c++));
    if (const auto rich = row.optText(c++)) item.rich = models::RichBody::fromJson(json::Value(*rich));
    if (const auto voice = row.optText(c++)) item.voice = models::voiceFrom(json::Value(*voice));
    item.unknownPayload = objectFrom(row.optText(c++));
    return item;
}

} // namespace item_row

} // namespace tesra::store
