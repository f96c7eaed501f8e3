#pragma once

#include <QString>

#include <optional>

namespace tesra::models {

// One stored reminder of an item.
struct Reminder {
    qint64 id = 0;
    QString itemUid;
    qint64 remindAt = 0; // epoch milliseconds, unlike the other stored times
    std::optional<QString> note;

    friend bool operator==(const Reminder&, const Reminder&) = default;
};

} // namespace tesra::models
