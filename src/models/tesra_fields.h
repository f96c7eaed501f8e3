#pragma once

#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesra::models {

// Where a field of an item travels when it is pushed to the account.
enum class FieldSync {
    envelope, // in the clear beside the sealed payload: what the server orders and sizes items by
    payload,  // inside the sealed payload
    extras,   // the payload keys a newer version wrote, sent back as they came
};

// The JSON type of a field's value, which is also how the item row holds it: texts as text, whole numbers and
// flags as integers, lists of texts and structured values (objects, lists of objects) as their JSON text.
enum class FieldType { text, number, flag, textList, structured };

// One member of Tesra in all of its stored forms. Its name is the item JSON's key, the item row's column and the
// key of the envelope or sealed payload, so the forms cannot drift apart on a spelling; the item JSON, the sync
// payload and its reader walk this table, and the item row is checked against it.
struct TesraField {
    QString name;
    FieldType type = FieldType::text;
    // unknownPayload stays out of the item JSON of backups and exports: it belongs to the account.
    bool inItemJson = true;
    FieldSync sync = FieldSync::payload;
    // The place of a payload field among the payload's keys. Their order is part of the version digest both
    // desktops compute of an item, so it is kept as first shipped, which is not the item JSON's.
    std::optional<int> payloadPlace;
    // Sets the field under `key`; an unset optional value is left out.
    void (*write)(const Tesra& item, json::Object& object, const QString& key) = nullptr;
    // Reads the field from `key`. Absent or null keeps the member as it is (the caller's default); a value of
    // another type throws json::TypeError naming the key. A structured field also reads its JSON text.
    void (*read)(const json::Object& object, const QString& key, Tesra& item) = nullptr;
};

// Every member of Tesra, in the order of the item JSON's keys.
[[nodiscard]] const QList<TesraField>& tesraFields();

// The payload fields in the order the sealed payload writes them.
[[nodiscard]] const QList<const TesraField*>& tesraPayloadFields();

} // namespace tesra::models
