#pragma once

#include "app/entry/launch_options.h"

#include <memory>

class QWidget;

namespace tesra::app {

// The developer gallery: one surface with sample data, in the dark or the light set. Until the gallery's own
// screens exist, every surface shows the picker over the sample repository.
class GalleryApp {
public:
    GalleryApp(GallerySurface surface, bool dark);
    ~GalleryApp();
    GalleryApp(const GalleryApp&) = delete;
    GalleryApp& operator=(const GalleryApp&) = delete;

    [[nodiscard]] QWidget& window() const;
    [[nodiscard]] GallerySurface surface() const { return m_surface; }

private:
    struct Parts;
    GallerySurface m_surface;
    std::unique_ptr<Parts> m_parts;
};

} // namespace tesra::app
