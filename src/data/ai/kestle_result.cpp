/*
 * Turns the sidecar's decoded JSON answers into typed results. Each fromJson reads key by key
 * through getters that throw json::TypeError on a value of the wrong type, and its one catch turns
 * that into none. A top-level key that is missing or null leaves the field's default. Some values
 * are read but not kept, so that a wrong type there rejects the answer too. A number out of range
 * costs only the vector it stands in.
 */
#include "data/ai/kestle_result.h"

#include <cmath>
#include <limits>

namespace tesra::ai {
namespace {

using json::Value;

// A JSON null reads as a missing key: the sidecar writes null for "nothing found".
const Value* present(const json::Object& object, const QString& key) {
    const Value* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

QStringList textList(const Value& value) {
    QStringList out;
    for (const Value& entry : value.toArray())
        out.append(entry.toString());
    return out;
}

std::optional<QString> optionalText(const json::Object& object, const QString& key) {
    if (const Value* value = present(object, key)) return value->toString();
    return std::nullopt;
}

// Reads the values only for their type and keeps none of them: a confidence sent as text throws,
// and fromJson then gives none.
void checkCategory(const Value& category) {
    const json::Object& object = category.toObject();
    if (const Value* v = present(object, QStringLiteral("primary"))) (void)v->toString();
    if (const Value* v = present(object, QStringLiteral("confidence"))) (void)v->toDouble();
    if (const Value* v = present(object, QStringLiteral("needs_review"))) (void)v->toBool();
}

} // namespace

std::optional<QList<double>> finiteVector(const json::Value& value) {
    QList<double> out;
    out.reserve(value.toArray().size());
    bool finite = true;
    for (const Value& entry : value.toArray()) {
        const double number = entry.toDouble();
        // The loop goes on after a bad number so that a later entry that is not a number still
        // throws. 1e39 is finite as a double but above the float maximum of about 3.4e38, so it
        // gives none; an empty list gives an empty vector.
        finite = finite && std::isfinite(number) && std::abs(number) <= double(std::numeric_limits<float>::max());
        out.append(number);
    }
    if (!finite) return std::nullopt;
    return out;
}

std::optional<KestleResult> KestleResult::fromJson(const json::Value& answer) {
    try {
        const json::Object& object = answer.toObject();
        KestleResult result;
        if (const Value* v = present(object, QStringLiteral("tesra_tags"))) result.tags = textList(*v);
        if (const Value* v = present(object, QStringLiteral("label_tags"))) result.labelTags = textList(*v);
        result.extractedText = optionalText(object, QStringLiteral("extracted_text"));
        result.caption = optionalText(object, QStringLiteral("caption"));
        result.preview = optionalText(object, QStringLiteral("preview")).value_or(QString());
        if (const Value* v = present(object, QStringLiteral("category"))) checkCategory(*v);
        if (const Value* v = present(object, QStringLiteral("labels"))) (void)v->toArray();
        const Value* embeddings = present(object, QStringLiteral("embeddings"));
        const Value* text = embeddings ? present(embeddings->toObject(), QStringLiteral("text")) : nullptr;
        if (text) {
            const json::Object& vectors = text->toObject();
            // A vector that is not finite is dropped alone; the tags and texts of the answer still count.
            if (const Value* v = present(vectors, QStringLiteral("vector"))) result.vector = finiteVector(*v);
            if (const Value* v = present(vectors, QStringLiteral("chunks"))) {
                QList<QList<double>> chunks;
                for (const Value& chunk : v->toArray()) {
                    // A chunk that is not finite is left out and later ones move up, so positions
                    // here need not match those sent: three chunks with a bad second one give two.
                    if (auto vector = finiteVector(chunk)) chunks.append(std::move(*vector));
                }
                // Set even when no chunk was kept: an empty list means the key held a list, none
                // means it was missing or null.
                result.chunks = std::move(chunks);
            }
            result.model = optionalText(vectors, QStringLiteral("model"));
        }
        return result;
    } catch (const json::TypeError&) {
        return std::nullopt;
    }
}

std::optional<TagBoundResult> TagBoundResult::fromJson(const json::Value& answer) {
    try {
        const json::Object& object = answer.toObject();
        TagBoundResult result;
        if (const Value* v = present(object, QStringLiteral("mapping"))) {
            for (const auto& [tag, bound] : v->toObject().entries())
                result.mapping.insert(tag, bound.toString());
        }
        if (const Value* v = present(object, QStringLiteral("added"))) {
            for (const Value& entry : v->toArray()) {
                const json::Object& added = entry.toObject();
                const QString tag = added.value(QStringLiteral("tag")).toString();
                // insert replaces, so of two entries with the same tag the later one with a finite
                // vector wins; an entry with a bad vector is skipped alone.
                if (auto vector = finiteVector(added.value(QStringLiteral("vec")))) result.added.insert(tag, *vector);
            }
        }
        if (const Value* v = present(object, QStringLiteral("counts"))) {
            for (const auto& entry : v->toObject().entries())
                (void)entry.second.toDouble();
        }
        if (const Value* v = present(object, QStringLiteral("promoted"))) (void)textList(*v);
        return result;
    } catch (const json::TypeError&) {
        return std::nullopt;
    }
}

} // namespace tesra::ai
