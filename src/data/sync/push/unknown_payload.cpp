/*
 * Sorts payload keys by the item field table: those outside it are collected from one payload and
 * added back to another.
 */
#include "data/sync/push/unknown_payload.h"

#include "models/tesra_fields.h"

#include <QSet>

namespace tesra::sync {

bool isKnownPayloadKey(const QString& key) {
    // Built once, on the first call; a field added to the table becomes known here too.
    static const QSet<QString> known = [] {
        QSet<QString> keys;
        for (const models::TesraField* field : models::tesraPayloadFields())
            keys.insert(field->name);
        return keys;
    }();
    return known.contains(key);
}

json::Object unknownPayloadOf(const json::Object& payload) {
    json::Object unknown;
    for (const auto& [key, value] : payload.entries()) {
        if (!isKnownPayloadKey(key)) unknown.set(key, value);
    }
    return unknown;
}

void appendUnknownPayload(json::Object& payload, const json::Object& unknown) {
    for (const auto& [key, value] : unknown.entries()) {
        // A field unset here may be missing from `payload`, so contains() alone would let its
        // stale copy in.
        if (!isKnownPayloadKey(key) && !payload.contains(key)) payload.set(key, value);
    }
}

} // namespace tesra::sync
