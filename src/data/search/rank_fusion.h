#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::search {

inline constexpr int kDefaultRrfK = 60;

// Weighted reciprocal-rank fusion of ranked uid lists, best first. List i adds weights[i] / (k + rank) to each
// uid it holds (rank from 1; weight 1.0 past the end of `weights`; a uid listed twice counts twice). Kept
// uids that scored are multiplied by `keptBoost`, then every scored uid by its personal factor. Equal scores
// are ordered by uid, so the order never depends on hashing. Pure: touches no table.
[[nodiscard]] QStringList rrfFuse(const QList<QStringList>& lists, const std::optional<QSet<QString>>& kept,
                                  const std::optional<QHash<QString, double>>& factors, const QList<double>& weights,
                                  double keptBoost, int k = kDefaultRrfK);

// The candidates of several legs: each uid once, at its first place, legs in the order given.
[[nodiscard]] QStringList unionInOrder(const QList<QStringList>& lists);

} // namespace tesra::search
