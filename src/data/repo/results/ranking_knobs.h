#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace tesra::search {
class SearchTuning;
}

namespace tesra::repo {

// The similarity floors that suit one embedding model: below them a match is noise.
struct SimilarityFloors {
    double sem = 0.38; // a semantic candidate
    double tag = 0.4;  // an expanded tag
    friend bool operator==(const SimilarityFloors&, const SimilarityFloors&) = default;
};

// By the `vector_model` preference; unknown models and none get the floors of the first model.
[[nodiscard]] SimilarityFloors floorsFor(const std::optional<QString>& model);

// The numbers that steer hybrid ranking, each the tuning override when tuning is enabled, else its default.
struct RankingKnobs {
    double fts = 2.0;
    double tri = 1.0;
    double sem = 1.0;
    double tag = 0.4;
    double tagIntent = 2.0;
    double recency = 0.5;
    double kept = 1.05;
    double semFloor = 0.38;
    double tagFloor = 0.4;
    double tagSpread = 0.06;
    double rrfK = 60.0;

    [[nodiscard]] static RankingKnobs read(const search::SearchTuning& tuning, const std::optional<QString>& model);
    // k rounded to the nearest whole number, halves away from zero.
    [[nodiscard]] int k() const;
};

// The shipped defaults by knob key, in the tuning panel's order, with the floors of the given model.
[[nodiscard]] QList<std::pair<QString, double>> searchTuningShipped(const std::optional<QString>& model);

} // namespace tesra::repo
