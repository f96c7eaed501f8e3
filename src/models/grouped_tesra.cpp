/*
 * Folds a list in one pass: a hash from trimmed text to group index sends each later item with
 * that text to the existing group, while an item without a key starts a group of its own.
 */
#include "models/grouped_tesra.h"

#include "models/white_space.h"

#include <QHash>

namespace tesra::models {

namespace {

std::optional<QString> groupKey(const Tesra& item) {
    if (item.kind != Kind::string || item.blobKey || !item.content) return std::nullopt;
    // A listed long copy holds only its beginning, which another text may share: alike so far is not the same.
    if (item.contentMayBeCut()) return std::nullopt;
    QString key = trimWhite(*item.content);
    if (key.isEmpty()) return std::nullopt;
    return key;
}

} // namespace

QStringList GroupedTesra::dupDevices() const {
    QStringList devices;
    devices.reserve(dups.size());
    for (const Tesra& dup : dups)
        devices.append(dup.device.value_or(QString()));
    return devices;
}

QList<GroupedTesra> collapseDuplicates(const QList<Tesra>& items) {
    QList<GroupedTesra> groups;
    QHash<QString, qsizetype> groupOfKey;
    for (const Tesra& item : items) {
        const auto key = groupKey(item);
        const auto found = key ? groupOfKey.constFind(*key) : groupOfKey.constEnd();
        if (found == groupOfKey.constEnd()) {
            if (key) groupOfKey.insert(*key, groups.size());
            groups.append(GroupedTesra{.item = item});
            continue;
        }
        // The hash holds an index because a pointer into the list would dangle once append
        // reallocates it.
        GroupedTesra& group = groups[*found];
        if (item.promoted && !group.item.promoted) {
            // The old representative moves to the end of the duplicates: unkept A, kept B, kept C
            // give item B with duplicates A, C.
            group.dups.append(std::exchange(group.item, item));
        } else {
            group.dups.append(item);
        }
    }
    return groups;
}

} // namespace tesra::models
