#pragma once

#include "models/ai_record.h"
#include "models/kind.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

namespace tesra::sync {

// The wire format of an item and of an AI record: what a push writes and what a pull reads back, kept together so
// that a field added to one side is added to the other.

// The sealed part of an item: "kind", "source", "device", "mime", "filename", "tags", "user_tags", "title",
// "note", "content", "preview", "rich", "voice", "attachments", in that order, optional ones only when set; then
// the keys of the item's unknown payload (see unknown_payload.h), as they came.
[[nodiscard]] json::Object itemPayload(const models::Tesra& item);

// The body of an item push: "v", "uid", "created_at", "updated_at", "byte_size", "promoted", "blob_key" (with
// a blob), then the sealed payload's "n" and "ct".
[[nodiscard]] json::Object itemEnvelope(const models::Tesra& item, const json::Object& sealed);

// The item of an opened item envelope. Throws json::TypeError when a value has the wrong type or "uid",
// "created_at" or "updated_at" is missing.
[[nodiscard]] models::Tesra tesraFromEnvelope(const json::Object& envelope, const json::Object& payload,
                                              models::Kind kindFallback);

// The body of an AI-record push: "v", "uid", "ai_at", "level", "n", "ct".
[[nodiscard]] json::Object aiEnvelope(const models::AiRecord& record, const json::Object& sealed);

} // namespace tesra::sync
