/*
 * Converts a vocabulary row to a JSON object and back, with the embedding as an array of numbers.
 */
#include "data/store/tags/tag_vocab_row.h"

namespace tesra::store {

json::Object TagVocabRow::toJson() const {
    json::Array components;
    components.reserve(vec.size());
    for (const double component : vec)
        components.append(json::Value(component));
    return json::Object{
        {QStringLiteral("tag"), tag}, {QStringLiteral("count"), count}, {QStringLiteral("vec"), std::move(components)}};
}

TagVocabRow TagVocabRow::fromJson(const json::Value& value) {
    TagVocabRow row;
    row.tag = value.value(QStringLiteral("tag")).stringOr();
    row.count = value.value(QStringLiteral("count")).intOr(0);
    const json::Value components = value.value(QStringLiteral("vec"));
    if (components.isArray()) {
        // A skipped entry leaves no gap: [1, "x", 2] reads as the two components 1 and 2, so later
        // ones move forward.
        for (const json::Value& component : components.toArray())
            if (component.isNumber()) row.vec.append(component.toDouble());
    }
    return row;
}

} // namespace tesra::store
