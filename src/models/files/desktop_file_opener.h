#pragma once

#include "models/files/file_opener.h"

namespace tesra::files {

// Hands a file URL to the desktop's opener (xdg-open and friends on Linux, Launch Services on macOS).
class DesktopFileOpener final : public FileOpener {
public:
    [[nodiscard]] bool open(const QString& path, const std::optional<QString>& mimeHint) override;
};

} // namespace tesra::files
