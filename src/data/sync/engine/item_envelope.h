#pragma once

#include "models/ai_record.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

namespace tesra::sync {

// The sealed part of an item: "kind", "source", "device", "mime", "filename", "tags", "user_tags", "title",
// "note", "content", "preview", "rich", "voice", "attachments", in that order, optional ones only when set; then
// the keys of the item's unknown payload (see unknown_payload.h), as they came.
[[nodiscard]] json::Object itemPayload(const models::Tesra& item);

// The body of an item push: "v", "uid", "created_at", "updated_at", "byte_size", "promoted", "blob_key" (with
// a blob), then the sealed payload's "n" and "ct".
[[nodiscard]] json::Object itemEnvelope(const models::Tesra& item, const json::Object& sealed);

// The body of an AI-record push: "v", "uid", "ai_at", "level", "n", "ct".
[[nodiscard]] json::Object aiEnvelope(const models::AiRecord& record, const json::Object& sealed);

} // namespace tesra::sync
