#pragma once

#include "data/repo/tesra_repo.h"
#include "models/files/blob_access.h"

namespace tesra::repo {

// The item-file helpers (save, open, write for a drag) over any repository.
class RepoBlobAccess final : public files::BlobAccess {
public:
    explicit RepoBlobAccess(TesraRepo& repo) : m_repo(repo) {}

    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> blobBytes(models::Tesra item) override {
        return m_repo.blobBytes(std::move(item));
    }
    [[nodiscard]] std::optional<QString> saveDir() const override { return m_repo.saveDir(); }
    [[nodiscard]] std::optional<QString> cachedBlobPath(const models::Tesra& item) const override {
        return m_repo.cachedBlobPath(item);
    }

private:
    TesraRepo& m_repo;
};

} // namespace tesra::repo
