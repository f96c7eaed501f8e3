/*
 * Builds the one table that says how each member of an item is written to JSON and read back, and
 * where it travels in sync. Three templates make the entries for members that share a shape;
 * makeFields() spells out the others. An entry holds two plain functions that are handed the key,
 * so code that stores or loads items walks the table instead of naming members. tesraFields()
 * builds the table on first use and keeps it; tesraPayloadFields() derives from it a list of
 * pointers to the payload entries, in payload order.
 */
#include "models/tesra_fields.h"

#include "models/json_fields.h"
#include "util/meta/member_count.h"

#include <algorithm>
#include <array>

namespace tesra::models {

namespace {

// The table below holds exactly this many fields: a member added to Tesra without its field fails to compile here
// (too few initialisers leave a field without a name, which the field tests refuse), instead of being dropped by
// every stored form.
constexpr int kMembers = meta::memberCount<Tesra>();
// Removing a member trips this as well as adding one. The number is changed together with the
// entry in makeFields(), never by itself.
static_assert(kMembers == 21, "a new member of Tesra needs its field in makeFields()");

// Treats a key holding JSON null like a missing key, so the structured readers below leave their
// member alone in both cases.
const json::Value* present(const json::Object& object, const QString& key) {
    const json::Value* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

// The member is a template argument rather than a function argument so that the lambdas capture
// nothing: only then do they convert to the plain function pointers TesraField holds. The same
// goes for number() and textList().
template <std::optional<QString> Tesra::*Member>
TesraField optionalText(const char* name, FieldSync sync, std::optional<int> payloadPlace = std::nullopt) {
    return TesraField{
        .name = QString::fromLatin1(name),
        .sync = sync,
        .payloadPlace = payloadPlace,
        .write =
            [](const Tesra& item, json::Object& object, const QString& key) {
                // The test is whether the text is set, not whether it has characters: a title of
                // "" is written as "", while an unset title leaves no key.
                if (item.*Member) object.set(key, *(item.*Member));
            },
        .read =
            [](const json::Object& object, const QString& key, Tesra& item) {
                if (auto text = textField(object, key)) item.*Member = std::move(text);
            },
    };
}

// For the whole-number members that travel in the envelope. Zero is written like any other number,
// so the key is there for every item.
template <qint64 Tesra::*Member>
TesraField number(const char* name) {
    return TesraField{
        .name = QString::fromLatin1(name),
        .type = FieldType::number,
        .sync = FieldSync::envelope,
        .write = [](const Tesra& item, json::Object& object, const QString& key) { object.set(key, item.*Member); },
        .read =
            [](const json::Object& object, const QString& key, Tesra& item) {
                if (const auto n = numberField(object, key)) item.*Member = *n;
            },
    };
}

// The payload place has no default here, unlike in optionalText(), because these entries keep the
// default sync of payload and need one. An empty list is still written.
template <QStringList Tesra::*Member>
TesraField textList(const char* name, int payloadPlace) {
    return TesraField{
        .name = QString::fromLatin1(name),
        .type = FieldType::textList,
        .payloadPlace = payloadPlace,
        .write = [](const Tesra& item, json::Object& object, const QString& key) { object.set(key, item.*Member); },
        .read =
            [](const json::Object& object, const QString& key, Tesra& item) {
                if (auto list = textListField(object, key)) item.*Member = std::move(*list);
            },
    };
}

QList<TesraField> makeFields() {
    using enum FieldSync;
    // Entries stand in the order of the item JSON's keys. What an entry leaves out takes the
    // default of TesraField: text type, part of the item JSON, sync as payload. That is why "kind"
    // names only its place. Payload places must be unique and now run from 0 to 13; a new payload
    // field takes 14, since changing an existing place changes the version digest.
    const std::array<TesraField, kMembers> fields{
        TesraField{
            .name = QStringLiteral("uid"),
            .sync = envelope,
            .write = [](const Tesra& item, json::Object& object, const QString& key) { object.set(key, item.uid); },
            .read =
                [](const json::Object& object, const QString& key, Tesra& item) {
                    // A missing uid leaves the member as it was, so a caller that requires one has
                    // to check for it.
                    if (auto uid = textField(object, key)) item.uid = std::move(*uid);
                },
        },
        number<&Tesra::createdAt>("created_at"),
        number<&Tesra::updatedAt>("updated_at"),
        TesraField{
            .name = QStringLiteral("kind"),
            .payloadPlace = 0,
            .write = [](const Tesra& item, json::Object& object,
                        const QString& key) { object.set(key, kindName(item.kind)); },
            .read =
                [](const json::Object& object, const QString& key, Tesra& item) {
                    if (const auto name = textField(object, key)) item.kind = kindFromStr(*name);
                },
        },
        TesraField{
            .name = QStringLiteral("source"),
            .payloadPlace = 1,
            .write = [](const Tesra& item, json::Object& object,
                        const QString& key) { object.set(key, sourceName(item.source)); },
            .read =
                [](const json::Object& object, const QString& key, Tesra& item) {
                    if (const auto name = textField(object, key)) item.source = sourceFromStr(*name);
                },
        },
        TesraField{
            .name = QStringLiteral("promoted"),
            .type = FieldType::flag,
            .sync = envelope,
            .write = [](const Tesra& item, json::Object& object,
                        const QString& key) { object.set(key, item.promoted); },
            .read =
                [](const json::Object& object, const QString& key, Tesra& item) {
                    if (const auto kept = boolField(object, key)) item.promoted = *kept;
                },
        },
        number<&Tesra::byteSize>("byte_size"),
        optionalText<&Tesra::device>("device", payload, 2),
        optionalText<&Tesra::mime>("mime", payload, 3),
        optionalText<&Tesra::filename>("filename", payload, 4),
        optionalText<&Tesra::blobKey>("blob_key", envelope),
        textList<&Tesra::tags>("tags", 5),
        textList<&Tesra::userTags>("user_tags", 6),
        optionalText<&Tesra::title>("title", payload, 7),
        optionalText<&Tesra::note>("note", payload, 8),
        optionalText<&Tesra::content>("content", payload, 9),
        optionalText<&Tesra::preview>("preview", payload, 10),
        TesraField{
            .name = QStringLiteral("attachments"),
            .type = FieldType::structured,
            .payloadPlace = 13,
            .write =
                [](const Tesra& item, json::Object& object, const QString& key) {
                    // No attachments means no key, unlike the tag lists. Reading such an object
                    // into a new item gives the empty list again, because an absent key keeps the
                    // default.
                    if (!item.attachments.isEmpty()) object.set(key, Attachment::listToJson(item.attachments));
                },
            .read =
                [](const json::Object& object, const QString& key, Tesra& item) {
                    if (const json::Value* value = present(object, key))
                        item.attachments = Attachment::listFrom(*value);
                },
        },
        TesraField{
            .name = QStringLiteral("rich"),
            .type = FieldType::structured,
            .payloadPlace = 11,
            .write =
                [](const Tesra& item, json::Object& object, const QString& key) {
                    if (item.rich) object.set(key, item.rich->toJson());
                },
            .read =
                [](const json::Object& object, const QString& key, Tesra& item) {
                    if (const json::Value* value = present(object, key)) item.rich = RichBody::fromJson(*value);
                },
        },
        TesraField{
            .name = QStringLiteral("voice"),
            .type = FieldType::structured,
            .payloadPlace = 12,
            .write =
                [](const Tesra& item, json::Object& object, const QString& key) {
                    if (item.voice) object.set(key, *item.voice);
                },
            .read =
                [](const json::Object& object, const QString& key, Tesra& item) {
                    // A value that is present replaces the member even when voiceFrom() makes
                    // nothing of it: the item then has no voice metadata.
                    if (const json::Value* value = present(object, key)) item.voice = voiceFrom(*value);
                },
        },
        TesraField{
            .name = QStringLiteral("unknown_payload"),
            .type = FieldType::structured,
            .inItemJson = false,
            .sync = extras,
            .write =
                [](const Tesra& item, json::Object& object, const QString& key) {
                    if (!item.unknownPayload.isEmpty()) object.set(key, item.unknownPayload);
                },
            .read =
                [](const json::Object& object, const QString& key, Tesra& item) {
                    const json::Value* value = present(object, key);
                    if (!value) return;
                    // The value may be an object or, as in an item row, the JSON text of one. Text
                    // that does not parse gives no value here instead of throwing.
                    const std::optional<json::Value> decoded =
                        value->isString() ? json::tryParse(value->toString()) : std::optional<json::Value>(*value);
                    // Anything but an object is ignored and the member stays as it was: the text
                    // {"x":1} is taken over as an object with the key x, the text [1] is not.
                    if (decoded && decoded->isObject()) item.unknownPayload = decoded->toObject();
                },
        },
    };
    return QList<TesraField>(fields.begin(), fields.end());
}

} // namespace

const QList<TesraField>& tesraFields() {
    // Built once and constant from then on, so the addresses of its elements stay valid for
    // tesraPayloadFields().
    static const QList<TesraField> fields = makeFields();
    return fields;
}

const QList<const TesraField*>& tesraPayloadFields() {
    static const QList<const TesraField*> ordered = [] {
        QList<const TesraField*> payload;
        // The loop variable must stay a reference: the addresses taken here outlive the loop, and
        // those of copies would dangle.
        for (const TesraField& field : tesraFields())
            if (field.sync == FieldSync::payload) payload.append(&field);
        // Moves the fields from table order to payload order: "attachments" comes before "rich"
        // and "voice" in the table, but its place 13 puts it after their 11 and 12. The sort is
        // not stable, so two equal places would have no defined order, and a field without a place
        // would sort before all others.
        std::sort(payload.begin(), payload.end(),
                  [](const TesraField* a, const TesraField* b) { return a->payloadPlace < b->payloadPlace; });
        return payload;
    }();
    return ordered;
}

} // namespace tesra::models
