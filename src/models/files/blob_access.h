#pragma once

#include "models/tesra.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tesra::files {

// What saving and opening an item's file needs from the repository. The repository implements it; tests
// pass a fake.
class BlobAccess {
public:
    virtual ~BlobAccess() = default;
    // The item's blob bytes, downloaded first when they are not on this device; none when unavailable.
    [[nodiscard]] virtual QCoro::Task<std::optional<QByteArray>> blobBytes(models::Tesra item) = 0;
    // The folder the user chose for saved files, or none for the Downloads folder.
    [[nodiscard]] virtual std::optional<QString> saveDir() const = 0;
    // The path of the item's blob file when it is on this device; never downloads.
    [[nodiscard]] virtual std::optional<QString> cachedBlobPath(const models::Tesra& item) const = 0;
};

} // namespace tesra::files
