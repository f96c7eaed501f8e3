/*
 * Builds the JSON bodies that pushes send and turns a pulled item back into a model. For an item,
 * the payload comes first and the caller seals it; the envelope then carries the sealed result
 * beside the fields that stay outside it. Reading takes the envelope and the already opened
 * payload. Field tables drive the writing of the payload and the reading of both halves, while the
 * envelope's keys are written out by hand here.
 */
#include "data/sync/push/item_envelope.h"

#include "data/sync/push/unknown_payload.h"
#include "models/json_fields.h"
#include "models/tesra_fields.h"

namespace tesra::sync {

namespace {

void setIf(json::Object& object, const QString& key, const std::optional<QString>& value) {
    if (value) object.set(key, *value);
}

} // namespace

json::Object itemPayload(const models::Tesra& item) {
    json::Object payload;
    for (const models::TesraField* field : models::tesraPayloadFields())
        field->write(item, payload, field->name);
    // Keys that matched no field when the item was read go out again here, so pushing an item does
    // not drop them.
    appendUnknownPayload(payload, item.unknownPayload);
    return payload;
}

json::Object itemEnvelope(const models::Tesra& item, const json::Object& sealed) {
    json::Object envelope{{QStringLiteral("v"), 1},
                          {QStringLiteral("uid"), item.uid},
                          {QStringLiteral("created_at"), item.createdAt},
                          {QStringLiteral("updated_at"), item.updatedAt},
                          {QStringLiteral("byte_size"), item.byteSize},
                          {QStringLiteral("promoted"), item.promoted}};
    setIf(envelope, QStringLiteral("blob_key"), item.blobKey);
    // Just these two keys are taken from the sealed object; anything else in it would not be sent.
    envelope.set(QStringLiteral("n"), sealed.value(QStringLiteral("n")));
    envelope.set(QStringLiteral("ct"), sealed.value(QStringLiteral("ct")));
    return envelope;
}

models::Tesra tesraFromEnvelope(const json::Object& envelope, const json::Object& payload, models::Kind kindFallback) {
    using namespace models;
    QString uid = requiredText(envelope, QStringLiteral("uid"));
    // The uid names the item in every later request, so an empty one is refused with the same
    // error type as a wrong value.
    if (uid.isEmpty()) throw json::TypeError("\"uid\" must not be empty");
    // What a missing key reads as; every field present replaces its default.
    Tesra item{.uid = std::move(uid),
               .createdAt = requiredNumber(envelope, QStringLiteral("created_at")),
               .updatedAt = requiredNumber(envelope, QStringLiteral("updated_at")),
               .kind = kindFallback,
               .source = Source::api};
    for (const TesraField& field : tesraFields()) {
        switch (field.sync) {
        case FieldSync::envelope:
            field.read(envelope, field.name, item);
            break;
        // Each field is looked for in its own half alone: a payload field that turns up in the
        // envelope is ignored.
        case FieldSync::payload:
            field.read(payload, field.name, item);
            break;
        case FieldSync::extras:
            item.unknownPayload = unknownPayloadOf(payload);
            break;
        }
    }
    return item;
}

json::Object aiEnvelope(const models::AiRecord& record, const json::Object& sealed) {
    return json::Object{{QStringLiteral("v"), 1},
                        {QStringLiteral("uid"), record.uid},
                        {QStringLiteral("ai_at"), record.aiAt},
                        {QStringLiteral("level"), record.aiLevel},
                        {QStringLiteral("n"), sealed.value(QStringLiteral("n"))},
                        {QStringLiteral("ct"), sealed.value(QStringLiteral("ct"))}};
}

} // namespace tesra::sync
