/*
 * Picks at most two tags whose vectors score best against a query vector by dot product.
 */
#include "data/repo/results/fired_tags.h"

#include "data/repo/results/vector_index.h"

#include <algorithm>

namespace tesra::repo {

QStringList firedTags(const ai::TagVectors& tagVectors, const QList<float>& query, double floor, double spread) {
    constexpr int kMaxTags = 2;
    if (tagVectors.isEmpty() || tagVectors.dim != query.size()) return {};
    QList<std::pair<QString, double>> scored;
    for (auto it = tagVectors.table.constBegin(); it != tagVectors.table.constEnd(); ++it) {
        if (it->size() == query.size())
            scored.append({it.key(), dotProduct(query.constData(), it->constData(), query.size())});
    }
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
        // Equal scores fall back to the tag name, so the result does not depend on the table's
        // order.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList tags;
    if (scored.isEmpty() || scored.first().second < floor) return tags;
    const double best = scored.first().second;
    for (const auto& [tag, score] : scored.first(std::min<qsizetype>(kMaxTags, scored.size()))) {
        // With floor 0.5 and spread 0.1, scores 0.8 and 0.75 both pass, but 0.8 and 0.6 leave only
        // the first.
        if (score < floor || best - score > spread) break;
        tags.append(tag);
    }
    return tags;
}

} // namespace tesra::repo
