/*
 * Ranks items for a query by gathering candidates from three searches, ordering their union by
 * recency as a fourth list, and fusing all four with weights and per-item factors. Recency and the
 * factors are worked out from that union, so they come after the searches.
 */
#include "data/search/lexical_hybrid.h"

#include "data/search/candidate_legs.h"
#include "data/search/personal_factors.h"
#include "data/search/rank_fusion.h"

namespace tesra::search {
namespace {

// Matched by position to the lists given to rrfFuse below; the two orders must change together.
const QList<double> kLegWeights{2.0, 1.0, 2.0, 0.5}; // full-text, trigram, tag intent, recency
constexpr double kKeptBoost = 1.05;

} // namespace

std::optional<QStringList> lexicalHybridUids(store::TesraDb& db, const QString& query, models::Scope scope, qint64 now,
                                             std::optional<qint64> from, std::optional<qint64> to) {
    const QString text = query.trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QStringList fts = ftsCandidates(db, text, scope, from, to);
    // The full-text leg has to run first, since whether it found anything decides how many trigram
    // candidates are asked for.
    const QStringList tri =
        trigramCandidates(db, text, scope, fts.isEmpty() ? kTrigramLimitAlone : kTrigramLimitBeside, from, to);
    const QStringList intent = tagIntentCandidates(db, text, scope, from, to);
    const QStringList candidates = unionInOrder({fts, tri, intent});
    if (candidates.isEmpty()) return std::nullopt;

    // In any other scope no set is looked up, and rrfFuse is told so by nullopt.
    const std::optional<QSet<QString>> kept =
        scope == models::Scope::all ? std::optional(promotedUids(db)) : std::nullopt;
    const QStringList fused = rrfFuse({fts, tri, intent, byRecency(db, candidates)}, kept,
                                      rankFactors(db, candidates, now, text), kLegWeights, kKeptBoost);
    if (fused.isEmpty()) return std::nullopt;
    return fused;
}

} // namespace tesra::search
