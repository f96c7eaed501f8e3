/*
 * Gives the one array of weights in two forms, each built on its first call and shared by later
 * ones.
 */
#include "data/store/ranking/column_weights.h"

#include <QStringList>

namespace tesra::store {

const std::vector<double>& columnWeights() {
    static const std::vector<double> weights(kColumnWeights.begin(), kColumnWeights.end());
    return weights;
}

const QString& columnWeightsSql() {
    static const QString sql = [] {
        QStringList parts;
        // One decimal is written, so a weight of 0.25 would reach SQL rounded.
        for (const double weight : kColumnWeights)
            parts << QString::number(weight, 'f', 1);
        return parts.join(QStringLiteral(", "));
    }();
    return sql;
}

} // namespace tesra::store
