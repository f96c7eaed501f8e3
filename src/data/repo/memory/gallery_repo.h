#pragma once

#include "data/repo/memory/memory_repo.h"

#include <QTemporaryDir>

#include <memory>

namespace tesra::repo {

// The developer gallery's repository: the sample items plus one small preview image, so photo items draw a
// picture instead of their placeholder.
class GalleryRepo final : public MemoryRepo {
    Q_OBJECT
public:
    using MemoryRepo::MemoryRepo;

    // Writes the preview image ("preview.png" in a new "tesra_gallery_" folder of the temporary folder) unless it
    // is already written. A failed write leaves no path; photos keep their placeholder then.
    void warmGalleryImage();
    [[nodiscard]] std::optional<QString> previewPath() const { return m_previewPath; }

    // The preview image for a photo, none for every other kind.
    [[nodiscard]] std::optional<QString> localImagePath(const Tesra& item) const override;

private:
    std::unique_ptr<QTemporaryDir> m_folder; // removed with the repository
    std::optional<QString> m_previewPath;
};

} // namespace tesra::repo
