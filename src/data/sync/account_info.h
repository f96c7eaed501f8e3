#pragma once

#include <QtGlobal>

namespace tesra::sync {

// The account summary of the settings window.
struct AccountInfo {
    qint64 storageUsed = 0;
    qint64 vaultCount = 0;
    qint64 historyCount = 0;
    friend bool operator==(const AccountInfo&, const AccountInfo&) = default;
};

} // namespace tesra::sync
