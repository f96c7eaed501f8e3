/*
 * Turns the JSON answer into a table from tag to float vector, dropping malformed entries one by
 * one instead of refusing the whole answer.
 */
#include "data/ai/tag_vectors.h"

#include "data/ai/kestle_result.h"

namespace tesra::ai {

TagVectors TagVectors::parse(const json::Object& answer) {
    TagVectors out;
    if (const json::Value model = answer.value(QStringLiteral("model_version")); model.isString()) {
        out.modelVersion = model.toString();
    }
    if (const json::Value dim = answer.value(QStringLiteral("dim")); dim.isNumber()) out.dim = int(dim.toDouble());
    const json::Value tags = answer.value(QStringLiteral("tags"));
    // Without a list of tags the model version and dim read so far are still returned, with an
    // empty table.
    if (!tags.isArray()) return out;
    for (const json::Value& entry : tags.toArray()) {
        const json::Value tag = entry.value(QStringLiteral("tag"));
        const json::Value vec = entry.value(QStringLiteral("vec"));
        if (!tag.isString() || !vec.isArray()) continue;
        std::optional<QList<double>> numbers;
        try {
            numbers = finiteVector(vec);
        } catch (const json::TypeError&) {
            continue;
        }
        // A tag listed twice keeps its last usable vector, since insert replaces the earlier one.
        if (numbers) out.table.insert(tag.toString(), QList<float>(numbers->cbegin(), numbers->cend()));
    }
    return out;
}

} // namespace tesra::ai
