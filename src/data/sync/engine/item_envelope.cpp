/*
 * Builds the JSON bodies that items and AI records are sent as. An item's payload is made first;
 * once it is sealed elsewhere, the envelope puts the result's "n" and "ct" beside fields that stay
 * readable outside the seal.
 */
#include "data/sync/engine/item_envelope.h"

#include "data/sync/engine/unknown_payload.h"
#include "models/tesra_fields.h"

namespace tesra::sync {

namespace {

// An unset value leaves the key out altogether, rather than writing a null.
void setIf(json::Object& object, const QString& key, const std::optional<QString>& value) {
    if (value) object.set(key, *value);
}

} // namespace

json::Object itemPayload(const models::Tesra& item) {
    json::Object payload;
    // The table's order decides the order in which the fields are written.
    for (const models::TesraField* field : models::tesraPayloadFields())
        field->write(item, payload, field->name);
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
    // Only these two members are taken from the sealed object; anything else it holds does not
    // reach the envelope.
    envelope.set(QStringLiteral("n"), sealed.value(QStringLiteral("n")));
    envelope.set(QStringLiteral("ct"), sealed.value(QStringLiteral("ct")));
    return envelope;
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
