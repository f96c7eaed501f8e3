#pragma once

#include "util/json/json_value.h"

#include <QString>

namespace tesra::sync {

// What a newer version writes into an item's sealed payload that this one does not read. The pull keeps it with
// the item (models::Tesra::unknownPayload, stored in the item row's "unknown_payload" column) and the push sends
// it back, so an edit made here does not erase a field a newer version added.

// Whether this version reads `key` of an item payload: every key itemPayload writes.
[[nodiscard]] bool isKnownPayloadKey(const QString& key);

// The keys of a pulled payload that this version does not read, in their order.
[[nodiscard]] json::Object unknownPayloadOf(const json::Object& payload);

// Appends the unknown keys to a payload this version wrote. A key it reads never comes from them: the field as it
// is here wins, also when it is unset here, so a stale copy kept by an older version cannot come back.
void appendUnknownPayload(json::Object& payload, const json::Object& unknown);

} // namespace tesra::sync
