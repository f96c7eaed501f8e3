#pragma once

#include <QCoroTask>
#include <QString>

namespace tesra::blobs {
class BlobFolder;
}

namespace tesra::repo {

class BlobUpkeep;

// What a repository keeps on this device, for the storage settings: its data folder, the store's size, the
// history and the items held from a previous account, and the blob folder with its upkeep.
class LocalStorage {
public:
    virtual ~LocalStorage() = default;

    [[nodiscard]] virtual QString dataDirPath() const = 0;
    // `name` inside the data folder.
    [[nodiscard]] virtual QString pathOf(const QString& name) const = 0;
    [[nodiscard]] virtual qint64 dbBytes() const = 0;
    [[nodiscard]] virtual int historyCount() const = 0;
    // Answers how many history items were deleted.
    virtual QCoro::Task<int> clearHistory() = 0;
    [[nodiscard]] virtual int heldCount() const = 0;
    [[nodiscard]] virtual const blobs::BlobFolder& blobs() const = 0;
    [[nodiscard]] virtual BlobUpkeep& upkeep() const = 0;
};

} // namespace tesra::repo
