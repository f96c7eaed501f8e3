#pragma once

#include "data/ai/tag_vectors.h"

#include <QList>
#include <QStringList>

namespace tesra::repo {

// The tags a query vector fires: the best one when it reaches `floor`, and the runner-up too when it also
// reaches `floor` and lies within `spread` of the best. Equal scores go by tag. Empty when there are no tag
// vectors or they are of another dimension than the query.
[[nodiscard]] QStringList firedTags(const ai::TagVectors& tagVectors, const QList<float>& query, double floor,
                                    double spread);

} // namespace tesra::repo
