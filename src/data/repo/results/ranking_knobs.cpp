/*
 * Builds the numbers that steer hybrid ranking: fixed defaults, with the two similarity floors
 * chosen by embedding model, then tuning values laid over them. Reading and listing share both the
 * defaults and the key table, so a knob missing from the table would keep its default under tuning
 * and go unlisted.
 */
#include "data/repo/results/ranking_knobs.h"

#include "data/search/search_tuning.h"

#include <cmath>

namespace tesra::repo {

SimilarityFloors floorsFor(const std::optional<QString>& model) {
    // The fine-tuned model spreads its similarities lower, so its cut-offs sit lower too.
    if (model == u"embeddinggemma-300m-ft2@int8-mrl256") return {.sem = 0.22, .tag = 0.23};
    // An unset model also lands here, since an empty optional never equals the name; the floors
    // stay 0.38 and 0.4.
    return {};
}

namespace {

RankingKnobs shipped(const std::optional<QString>& model) {
    const SimilarityFloors floors = floorsFor(model);
    return RankingKnobs{.semFloor = floors.sem, .tagFloor = floors.tag};
}

// Key and member of every knob, in one table so reading and listing cannot drift apart.
constexpr std::pair<const char16_t*, double RankingKnobs::*> kKnobs[] = {
    {u"fts", &RankingKnobs::fts},
    {u"tri", &RankingKnobs::tri},
    {u"sem", &RankingKnobs::sem},
    {u"tag", &RankingKnobs::tag},
    {u"tagIntent", &RankingKnobs::tagIntent},
    {u"recency", &RankingKnobs::recency},
    {u"kept", &RankingKnobs::kept},
    {u"semFloor", &RankingKnobs::semFloor},
    {u"tagFloor", &RankingKnobs::tagFloor},
    {u"tagSpread", &RankingKnobs::tagSpread},
    {u"rrfK", &RankingKnobs::rrfK},
};

} // namespace

RankingKnobs RankingKnobs::read(const search::SearchTuning& tuning, const std::optional<QString>& model) {
    // The model's defaults must come first, as each is the fallback for its own key: with the
    // fine-tuned model, semFloor falls back to 0.22, not 0.38.
    RankingKnobs knobs = shipped(model);
    for (const auto& [key, member] : kKnobs)
        knobs.*member = tuning.value(QString::fromUtf16(key), knobs.*member);
    return knobs;
}

// For example, 60.4 gives 60 and 60.5 gives 61.
int RankingKnobs::k() const { return int(std::lround(rrfK)); }

QList<std::pair<QString, double>> searchTuningShipped(const std::optional<QString>& model) {
    const RankingKnobs knobs = shipped(model);
    QList<std::pair<QString, double>> out;
    for (const auto& [key, member] : kKnobs)
        out.append({QString::fromUtf16(key), knobs.*member});
    return out;
}

} // namespace tesra::repo
