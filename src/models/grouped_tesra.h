#pragma once

#include "models/tesra.h"

#include <QList>
#include <QStringList>

namespace tesra::models {

// One row of a result list that folds items holding the same plain text (typically the same copy on
// several devices): `item` represents the group, `dups` are the others.
struct GroupedTesra {
    Tesra item;
    QList<Tesra> dups;

    // The devices of the duplicates in order; an item without a device gives "".
    [[nodiscard]] QStringList dupDevices() const;

    friend bool operator==(const GroupedTesra&, const GroupedTesra&) = default;
};

// Groups text items (no blob) by their trimmed content, keeping each group at the place of its first item.
// A kept item represents its group in place of an unkept one. A long copy whose content may be cut
// (Tesra::contentMayBeCut) stays a group of its own.
[[nodiscard]] QList<GroupedTesra> collapseDuplicates(const QList<Tesra>& items);

} // namespace tesra::models
