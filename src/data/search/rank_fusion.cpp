/*
 * Merges the ranked uid lists of several search legs into one. rrfFuse scores by place alone, so
 * legs with different scoring scales can be combined; it gathers the scores in a hash, scales them
 * by the two boosts and sorts last. unionInOrder does no ranking and keeps the order of first
 * appearance.
 */
#include "data/search/rank_fusion.h"

#include <algorithm>
#include <utility>

namespace tesra::search {

QStringList rrfFuse(const QList<QStringList>& lists, const std::optional<QSet<QString>>& kept,
                    const std::optional<QHash<QString, double>>& factors, const QList<double>& weights,
                    double keptBoost, int k) {
    QHash<QString, double> scores;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const double weight = i < weights.size() ? weights[i] : 1.0;
        const QStringList& list = lists[i];
        // With k = 60 and weight 1, first place adds 1/61 (about 0.0164) and second 1/62, so
        // leading two lists gives 2/61, well above a single first place.
        for (qsizetype j = 0; j < list.size(); ++j)
            scores[list[j]] += weight / double(k + j + 1);
    }
    if (kept && keptBoost != 1.0) {
        // The kept set may hold the whole Vault; the scored uids are a few hundred at most.
        for (auto score = scores.begin(); score != scores.end(); ++score) {
            if (kept->contains(score.key())) *score *= keptBoost;
        }
    }
    if (factors) {
        for (auto factor = factors->cbegin(); factor != factors->cend(); ++factor) {
            if (factor.value() == 1.0) continue;
            // Looked up with find, not operator[], so a factor for a uid that no list holds cannot
            // add it to the result.
            if (auto score = scores.find(factor.key()); score != scores.end()) *score *= factor.value();
        }
    }

    QList<std::pair<QString, double>> ranked;
    ranked.reserve(scores.size());
    for (auto score = scores.cbegin(); score != scores.cend(); ++score)
        ranked.append({score.key(), score.value()});
    std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList fused;
    fused.reserve(ranked.size());
    for (const auto& entry : std::as_const(ranked))
        fused << entry.first;
    return fused;
}

QStringList unionInOrder(const QList<QStringList>& lists) {
    QStringList all;
    QSet<QString> seen;
    for (const QStringList& list : lists) {
        for (const QString& uid : list) {
            if (!seen.contains(uid)) {
                seen.insert(uid);
                all << uid;
            }
        }
    }
    return all;
}

} // namespace tesra::search
