#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace tesra::repo {

// One vector per tag of the AI vocabulary, all of one dimension (0 while none are loaded), so a query vector
// can fire the tags it lies close to.
struct TagVectorTable {
    QHash<QString, QList<float>> vectors;
    int dim = 0;

    // The tags the query fires: the best one when it reaches `floor`, and the runner-up too when it also
    // reaches `floor` and lies within `spread` of the best. Equal scores go by tag. Empty when the table is
    // empty or of another dimension.
    [[nodiscard]] QStringList fired(const QList<float>& query, double floor, double spread) const;
};

} // namespace tesra::repo
