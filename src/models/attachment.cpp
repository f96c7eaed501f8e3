/*
 * Converts attachments to and from JSON, singly or as a list. Reading accepts a list either as an
 * array or as text that holds one, and both forms then go through fromJson object by object.
 */
#include "models/attachment.h"

#include "models/json_fields.h"

namespace tesra::models {

json::Object Attachment::toJson() const {
    json::Object object{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}};
    if (mime) object.set(QStringLiteral("mime"), *mime);
    object.set(QStringLiteral("size"), size);
    return object;
}

// Just the id is required: a missing name reads as "file", a missing size as 0, and a missing mime
// stays absent.
Attachment Attachment::fromJson(const json::Object& object) {
    return Attachment{
        .id = requiredText(object, QStringLiteral("id")),
        .name = textField(object, QStringLiteral("name")).value_or(QStringLiteral("file")),
        .mime = textField(object, QStringLiteral("mime")),
        .size = numberField(object, QStringLiteral("size")).value_or(0),
    };
}

json::Array Attachment::listToJson(const QList<Attachment>& attachments) {
    json::Array array;
    array.reserve(attachments.size());
    for (const Attachment& attachment : attachments)
        array.append(attachment.toJson());
    return array;
}

QList<Attachment> Attachment::listFrom(const json::Value& value) {
    if (value.isNull()) return {};
    // Decoded once only: a JSON text that itself holds a text is not an array and reads as empty.
    const json::Value decoded = value.isString() && !value.toString().isEmpty() ? json::parse(value.toString()) : value;
    if (!decoded.isArray()) return {};
    // One object without a text id makes fromJson throw, so the caller gets no list at all rather
    // than a shortened one.
    QList<Attachment> attachments;
    for (const json::Value& element : decoded.toArray())
        if (element.isObject()) attachments.append(fromJson(element.toObject()));
    return attachments;
}

} // namespace tesra::models
