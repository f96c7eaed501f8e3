#pragma once

#include "models/files/blob_access.h"

namespace tesra::test {

// Answers blob bytes, the save folder and the cached path from its fields, and counts fetches.
class FakeBlobAccess final : public files::BlobAccess {
public:
    std::optional<QByteArray> bytes;
    std::optional<QString> saveFolder;
    std::optional<QString> cachedPath;
    int fetches = 0;

    QCoro::Task<std::optional<QByteArray>> blobBytes(models::Tesra item) override {
        Q_UNUSED(item);
        ++fetches;
        co_return bytes;
    }
    std::optional<QString> saveDir() const override { return saveFolder; }
    std::optional<QString> cachedBlobPath(const models::Tesra& item) const override {
        Q_UNUSED(item);
        return cachedPath;
    }
};

} // namespace tesra::test
