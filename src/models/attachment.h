#pragma once

#include "util/json/json_value.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesra::models {

// One file attached to a note. The attachments of an item share one blob, the bundle: list order and sizes
// locate each file's bytes in it, so neither may change unless the bundle is written anew.
struct Attachment {
    QString id;
    QString name;
    std::optional<QString> mime;
    qint64 size = 0;

    [[nodiscard]] json::Object toJson() const;
    // Throws json::TypeError when "id" is not text or another key has the wrong type.
    [[nodiscard]] static Attachment fromJson(const json::Object& object);

    [[nodiscard]] static json::Array listToJson(const QList<Attachment>& attachments);
    // Reads the attachments value of a database row or item JSON: null or "" give an empty list, other text
    // is decoded first (json::ParseError when it is not JSON), a non-array gives an empty list, and
    // elements that are not objects are skipped.
    [[nodiscard]] static QList<Attachment> listFrom(const json::Value& value);

    friend bool operator==(const Attachment&, const Attachment&) = default;
};

} // namespace tesra::models
