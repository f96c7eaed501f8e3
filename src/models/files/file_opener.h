#pragma once

#include <QString>

#include <optional>

namespace tesra::files {

// Opens a file in the application the desktop associates with it.
class FileOpener {
public:
    virtual ~FileOpener() = default;
    // True only when the system reports the file opened. The MIME type is a hint for systems that want one.
    [[nodiscard]] virtual bool open(const QString& path, const std::optional<QString>& mimeHint) = 0;
};

} // namespace tesra::files
