#include "data/sync/engine/item_envelope.h"

#include "data/sync/engine/unknown_payload.h"

namespace tesra::sync {

namespace {

void setIf(json::Object& object, const QString& key, const std::optional<QString>& value) {
    if (value) object.set(key, *value);
}

} // namespace

json::Object itemPayload(const models::Tesra& item) {
    json::Object payload{{QStringLiteral("kind"), models::kindName(item.kind)},
                         {QStringLiteral("source"), models::sourceName(item.source)}};
    setIf(payload, QStringLiteral("device"), item.device);
    setIf(payload, QStringLiteral("mime"), item.mime);
    setIf(payload, QStringLiteral("filename"), item.filename);
    payload.set(QStringLiteral("tags"), item.tags);
    payload.set(QStringLiteral("user_tags"), item.userTags);
    setIf(payload, QStringLiteral("title"), item.title);
    setIf(payload, QStringLiteral("note"), item.note);
    setIf(payload, QStringLiteral("content"), item.content);
    setIf(payload, QStringLiteral("preview"), item.preview);
    if (item.rich) payload.set(QStringLiteral("rich"), item.rich->toJson());
    if (item.voice) payload.set(QStringLiteral("voice"), *item.voice);
    if (!item.attachments.isEmpty())
        payload.set(QStringLiteral("attachments"), models::Attachment::listToJson(item.attachments));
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
