#pragma once

#include <QString>

#include <array>
#include <vector>

namespace tesra::store {

// How much a hit counts in each column of the full-text index, in the index's column order: uid (never
// searched), named (title and file name), body, aux (copy context, extracted text) and tags. bm25() takes them
// as trailing arguments in SQL; the store's memory of typed prefixes takes them as numbers. Both read them
// here, so the two rankings cannot drift apart.
inline constexpr std::array<double, 5> kColumnWeights{0.0, 14.0, 10.0, 3.0, 5.0};

// The weights as numbers, for the prefix memory.
[[nodiscard]] const std::vector<double>& columnWeights();
// The weights as SQL arguments: "0.0, 14.0, 10.0, 3.0, 5.0".
[[nodiscard]] const QString& columnWeightsSql();

} // namespace tesra::store
